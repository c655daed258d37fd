#pragma once

#include <QByteArray>
#include <QString>

#include "convert/run.h"

// The window's working state of conversions, set up before the main window and kept until the
// program ends. SourceLines, PageLines and InsideTag are fields of it; InsideTag is also
// reachable by its own name.
extern lineshift::ConversionState ProgramState;
extern int& InsideTag;

// The folder of the program file as bytes, with its trailing separator; set by FormCreate.
extern QByteArray ProgramFolder;

// The application title: the caption that error reports carry.
extern QString ApplicationTitle;
