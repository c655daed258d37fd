#include "app/program.h"

lineshift::ConversionState ProgramState;
std::string& SourceLines = ProgramState.SourceLines;
lineshift::OutputBuffer& PageLines = ProgramState.PageLines;
int& InsideTag = ProgramState.InsideTag;

QByteArray ProgramFolder;
QString ApplicationTitle;
