#include "app/program.h"

lineshift::ConversionState ProgramState;
lineshift::LineList& SourceLines = ProgramState.SourceLines;
lineshift::LineList& PageLines = ProgramState.PageLines;
int& InsideTag = ProgramState.InsideTag;

QByteArray ProgramFolder;
QString ApplicationTitle;
