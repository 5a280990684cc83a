// The external TKL syntax checkers GRAMBCR.EXE, GRAMHHT.EXE, GRAMJVK.EXE and
// GRAMMZN.EXE: started as child programs with an argument vector, judged by
// their exit code, their reports opened in the editor on request.
#pragma once

// Checker of a device family (0 BCR ... 3 MZN).
const char *CheckerName(int mode);

// Checks the program named in `filename` with the BCR or HHT checker from the
// program directory. 0: no errors; 1: errors, checker missing, or the user was
// sent to the editor.
int CheckTklSyntax();

// Fills text (66 bytes) with the checker's version. 0: checker missing (error
// shown, text untouched); 1: "version not available"; 2: the version word.
int GetSyntaxVersion(char *text);

// Enters editor mode with the report and the TKL program side by side.
void OpenReportInEditor(const char *report, const char *tkl_file);
