#include "app/program.h"

lineshift::ConversionState ProgramState;
std::string& SourceLines = ProgramState.SourceLines;
lineshift::OutputBuffer& PageLines = ProgramState.PageLines;
int& InsideTag = ProgramState.InsideTag;

QString ProgramFolder;
QString ApplicationTitle;
