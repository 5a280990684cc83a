/*
 * Writes setfile_name through WriteSettingsFile and shows an error box when that fails.
 */
#include "shell/boxes.h"
#include "shell/globals.h"
#include "shell/settings.h"
#include "tv/consts.h"

void SaveSettings() {
  if (!WriteSettingsFile(setfile_name)) MessageBox("Error while saving settings", mfError);
}
