#pragma once

class QApplication;
class QFont;

// The program's font: Noto Sans Arabic, with Noto Sans for Latin letters and
// Noto Naskh Arabic or DejaVu Sans where a face lacks a character, so Persian
// is never left to whatever face Qt falls back on. Keeps the point size.
QFont ProgramFont(const QFont &base);
void ApplyProgramFont(QApplication &app);
