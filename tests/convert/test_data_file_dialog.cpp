// The selection dialog's layout and SetID.
#include <algorithm>

#include "convert/data_file_dialog.h"
#include "ui_fixture.h"

namespace {

using DataFileDialog = ConvertUi;

// Sub-views in insertion (Tab) order, the frame left out.
std::vector<TView *> Controls(TGroup *g, TView *frame) {
  // A group keeps its sub-views in a ring reached through last. Starting at last->next and
  // stopping after last visits each view once, and an empty group yields nothing.
  std::vector<TView *> views;
  if (TView *p = g->last) {
    do {
      p = p->next;
      if (p != frame) views.push_back(p);
    } while (p != g->last);
  }
  std::reverse(views.begin(), views.end());  // the list runs from the topmost view
  return views;
}

}  // namespace

TEST_F(DataFileDialog, LayoutInInsertionOrder) {
  auto *d = new TDataFileDialog;
  EXPECT_EQ(d->size, (TPoint{49, 22}));
  // Centred on the 80 x 23 desktop: column 15, row 0.
  EXPECT_EQ(d->getBounds().a, (TPoint{(80 - 49) / 2, (23 - 22) / 2}));
  // Rectangles are relative to the dialog. Index 0 is the name line, 3 the ID line, 6 the list, 8
  // Insert and 9 OK.
  const std::vector<TRect> expected = {
      {3, 3, 31, 4},   {2, 2, 17, 3},  {31, 3, 34, 4},  {3, 6, 34, 7},
      {2, 5, 17, 6},   {3, 17, 34, 18}, {3, 9, 34, 17},  {2, 8, 8, 9},
      {35, 3, 46, 5},  {35, 6, 46, 8},  {35, 9, 46, 11}, {1, 19, 48, 21},
  };
  const auto views = Controls(d, d->frame);
  ASSERT_EQ(views.size(), expected.size());
  for (std::size_t i = 0; i < views.size(); ++i) EXPECT_EQ(views[i]->getBounds(), expected[i]) << i;
  EXPECT_EQ(views[0], d->fileName);
  EXPECT_EQ(views[3], d->fileID);
  EXPECT_EQ(views[6], d->fileList);
  EXPECT_STREQ(d->fileName->data, "*.DAT");
  EXPECT_STREQ(d->fileID->data, "A");
  EXPECT_EQ(d->current, d->fileName);
  auto *insert = dynamic_cast<TButton *>(views[8]);
  auto *ok = dynamic_cast<TButton *>(views[9]);
  ASSERT_TRUE(insert && ok);
  EXPECT_EQ(insert->command, cmOK);
  // Insert carries cmOK and is the default button, so Enter in the name line inserts.
  EXPECT_TRUE(insert->flags & bfDefault);
  EXPECT_EQ(ok->command, cmFileClear);
  TObject::destroy(d);
}

TEST_F(DataFileDialog, SetIdKeepsFocusPlaceAndLabel) {
  auto *d = new TDataFileDialog;
  d->fileList->select();
  TInputLine *old = d->fileID;
  // SetID puts a new ID line at the old one's place in the order and relinks its label, while the
  // focus stays on the list.
  d->SetID('Q');
  EXPECT_NE(d->fileID, old);
  EXPECT_STREQ(d->fileID->data, "Q");
  EXPECT_EQ(d->current, d->fileList);
  const auto views = Controls(d, d->frame);
  ASSERT_EQ(views.size(), 12u);
  EXPECT_EQ(views[3], d->fileID);
  EXPECT_EQ(dynamic_cast<TLabel *>(views[4])->link, d->fileID);

  d->fileID->select();
  // When the old ID line held the focus, the new one takes it. '[' is shown as given, so SetID
  // itself checks no range.
  d->SetID('[');
  EXPECT_EQ(d->current, d->fileID);
  EXPECT_STREQ(d->fileID->data, "[");
  TObject::destroy(d);
}
