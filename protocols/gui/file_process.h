#pragma once
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

class ComRevData;
class MainUi;
class MbList;

// The model file reader of tab 1: lists the model files of the folder in the model
// list, loads the picked model into the register table and the polling list, and
// opens the model editor from the add-model entry.
class FileProcess : public QObject {
    Q_OBJECT
public:
    // Scans the folder and fills the model list at once.
    FileProcess(MainUi &main, ComRevData &rev, MbList &editor);

    QString folder;         // where model files are searched
    QStringList dirs;       // the ".inf" files found there (and the ones saved since)
    QString openfile_name;  // model last loaded; at start the first listed one

    void get_inf_file();
    void list_idr_file();
    void select_file();
    void load_product_inf();

    // Start-up: the entry whose text is `stored_name` (else the first) is selected and
    // loaded. With no model listed nothing is loaded and the editor stays closed.
    void select_stored_model(const QString &stored_name);

    // The editor saved `name`: the add-model entry it was opened from becomes the new
    // model, a fresh add-model entry follows, and the new model is loaded.
    void model_saved(const QString &name);

private:
    QString add_model_text() const;

    MainUi &main_;
    ComRevData &rev_;
    MbList &editor_;
    QSet<QString> trimmed_noticed_;  // models whose cut values were already reported
};
