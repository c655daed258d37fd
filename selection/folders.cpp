#include "app/form_main.h"

void TFormMain::ButtonSourceFolderClick() {}

void TFormMain::ButtonResultFolderClick() {}

void TFormMain::EditSourceFolderChange() {}
