#pragma once
#include "ui_mb_list.h"

#include <QDialog>

class MainUi;

// The model editor: a register list typed by the engineer, saved as a model file.
class MbList : public QDialog, public Ui_mb_list_Dialog {
    Q_OBJECT
public:
    explicit MbList(MainUi &main);

    int maxval = 99;  // register count limit

private:
    MainUi &main_;
};
