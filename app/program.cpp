/*
 * Defines the shared conversion state, folder and title declared in program.h.
 */
#include "app/program.h"

lineshift::ConversionState ProgramState;
int& InsideTag = ProgramState.InsideTag;

QByteArray ProgramFolder;
QString ApplicationTitle;
