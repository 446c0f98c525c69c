#pragma once

#include "widgets/selectdirectoryfm.h"

// The folder chooser of the backup settings windows: the program's folder
// picker, its buttons named BitBtn3 (OK) and BitBtn15 (cancel). The caller
// takes selectedDirectory() after OK.
class TFmSetBackFile : public TSelectDirectoryFm
{
    Q_OBJECT

public:
    explicit TFmSetBackFile(QWidget *parent = nullptr, Messenger *messenger = nullptr);
};
