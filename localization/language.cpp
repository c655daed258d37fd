#include "app/form_main.h"

void TFormMain::MLangEnglishClick() {}

void TFormMain::MLangRussianClick() {}
