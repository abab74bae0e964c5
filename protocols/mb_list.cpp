/*
 * Builds the dialog and validates lineEdit against 0 to maxval, read once.
 */
#include "protocols/mb_list.h"

#include "app/main_ui.h"

#include <QIntValidator>

MbList::MbList(MainUi &main)
    : QDialog(&main), main_(main)
{
    setupUi(this);
    lineEdit->setValidator(new QIntValidator(0, maxval, lineEdit));
}
