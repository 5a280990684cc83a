// Menus and the status line.
//
// Menus are built as chains:
//   new TMenuBar(r, *new TSubMenu("~F~ile", kbAltF) +
//                     *new TMenuItem("~O~pen", cmOpen, kbF3, hcNoContext, "F3") +
//                     newLine() +
//                     *new TMenuItem("E~x~it", cmQuit, kbNoKey, hcNoContext, "Alt-X") +
//                   *new TSubMenu("~E~dit", kbAltE) + ...);
// The menu view owns the whole chain and deletes it.
#pragma once
#include "tv/view.h"

class TMenu;

class TMenuItem {
public:
  TMenuItem(const char *aName, ushort aCommand, ushort aKeyCode, ushort aHelpCtx = hcNoContext,
            const char *p = nullptr, TMenuItem *aNext = nullptr);
  TMenuItem(const char *aName, ushort aKeyCode, TMenu *aSubMenu, ushort aHelpCtx = hcNoContext,
            TMenuItem *aNext = nullptr);
  virtual ~TMenuItem();
  TMenuItem(const TMenuItem &) = delete;
  TMenuItem &operator=(const TMenuItem &) = delete;
  void append(TMenuItem *aNext);   // at the end of this chain

  TMenuItem *next;
  char *name;        // nullptr: separator line
  ushort command;    // 0 with subMenu set: a submenu
  bool disabled;
  ushort keyCode;    // hot key issuing the command from anywhere
  ushort helpCtx;
  char *param;       // key text shown at the right
  TMenu *subMenu;
};

// A separator line.
TMenuItem &newLine();

// A submenu entry of a menu bar (or a menu box); `+` appends items to it.
class TSubMenu : public TMenuItem {
public:
  TSubMenu(const char *nm, ushort key, ushort helpCtx = hcNoContext);
};

TSubMenu &operator+(TSubMenu &s, TMenuItem &i);    // item into s's submenu
TSubMenu &operator+(TSubMenu &s1, TSubMenu &s2);   // s2 after s1 in the bar
TMenuItem &operator+(TMenuItem &i1, TMenuItem &i2);

class TMenu {
public:
  TMenu() : items(nullptr), deflt(nullptr) {}
  explicit TMenu(TMenuItem &itemList) : items(&itemList), deflt(&itemList) {}
  TMenu(TMenuItem &itemList, TMenuItem &theDefault) : items(&itemList), deflt(&theDefault) {}
  ~TMenu();   // deletes the items
  TMenu(const TMenu &) = delete;
  TMenu &operator=(const TMenu &) = delete;
  TMenuItem *items;
  TMenuItem *deflt;
};

class TMenuView : public TView {
public:
  TMenuView(const TRect &bounds, TMenu *aMenu, TMenuView *aParent = nullptr);
  explicit TMenuView(const TRect &bounds);
  ushort execute() override;   // the menu loop; returns the chosen command or 0
  TMenuItem *findItem(char ch);
  virtual TRect getItemRect(TMenuItem *item);
  ushort getHelpCtx() override;
  TPalette &getPalette() const override;
  void handleEvent(TEvent &event) override;
  TMenuItem *hotKey(ushort keyCode);   // item bound to keyCode, searched in submenus
  TMenuView *newSubView(const TRect &bounds, TMenu *aMenu, TMenuView *aParentMenu);

  TMenuView *parentMenu = nullptr;
  TMenu *menu = nullptr;
  TMenuItem *current = nullptr;

  // state of the menu loop (internal)
  bool autoOpen_ = false;   // open the highlighted submenu at once
  int exitHow_ = 0;         // how a box was left
  void runMenu(TEvent &event);

protected:
  bool updateMenu(TMenu *m);   // enables/disables items from the command set
  void do_a_select(TEvent &event);
};

class TMenuBar : public TMenuView {
public:
  TMenuBar(const TRect &bounds, TMenu *aMenu);
  TMenuBar(const TRect &bounds, TSubMenu &aMenu);
  ~TMenuBar() override;   // deletes its menu
  void draw() override;
  TRect getItemRect(TMenuItem *item) override;
};

class TMenuBox : public TMenuView {
public:
  TMenuBox(const TRect &bounds, TMenu *aMenu, TMenuView *aParentMenu);
  void draw() override;
  TRect getItemRect(TMenuItem *item) override;
};

// Status line items: `~Alt-X~ Exit` shows text, binds key to command; an item
// with a null text binds the key only.
class TStatusItem {
public:
  TStatusItem(const char *aText, ushort key, ushort cmd, TStatusItem *aNext = nullptr);
  ~TStatusItem();
  TStatusItem(const TStatusItem &) = delete;
  TStatusItem &operator=(const TStatusItem &) = delete;
  TStatusItem *next;
  char *text;
  ushort keyCode;
  ushort command;
};

// Items shown while the focused view's help context is in min..max.
class TStatusDef {
public:
  TStatusDef(ushort aMin, ushort aMax, TStatusItem *someItems = nullptr, TStatusDef *aNext = nullptr);
  ~TStatusDef();   // deletes its items (not `next`)
  TStatusDef(const TStatusDef &) = delete;
  TStatusDef &operator=(const TStatusDef &) = delete;
  TStatusDef *next;
  ushort min, max;
  TStatusItem *items;
};

TStatusDef &operator+(TStatusDef &s1, TStatusItem &s2);
TStatusDef &operator+(TStatusDef &s1, TStatusDef &s2);
TStatusItem &operator+(TStatusItem &s1, TStatusItem &s2);

class TStatusLine : public TView {
public:
  TStatusLine(const TRect &bounds, TStatusDef &aDefs);
  ~TStatusLine() override;   // deletes the definitions
  void draw() override;
  TPalette &getPalette() const override;
  void handleEvent(TEvent &event) override;   // pre-process: keys and clicks -> commands
  virtual const char *hint(ushort aHelpCtx);
  void update();   // follows the focused view's help context

  TStatusItem *items = nullptr;
  TStatusDef *defs;

protected:
  void drawSelect(TStatusItem *selected);
  void findItems();
  TStatusItem *itemMouseIsIn(TPoint mouse);
};
