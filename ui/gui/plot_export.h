#pragma once
#include "settings/whole_file.h"

#include <QObject>
#include <QPointer>
#include <QSize>
#include <QString>
#include <functional>

class QMenu;
class QMessageBox;
class QTextStream;
class QWidget;
class QwtPlot;

// A plot's files: the plot as shown into a PNG image, its data into a CSV file, each
// asked for by a right click on the plot. Each is written whole (write_whole_file), so a
// failure keeps the file that was there, and a FIFO or device is never written into; a
// file that cannot be written is said in a message box in the current language, with
// why. Shared by every plot of the window.
class PlotExport : public QObject {
    Q_OBJECT
public:
    struct Names {
        QString image;  // proposed file names
        QString data;
    };
    // `write_data` writes the CSV text; `fallback` is the size of an image of a plot
    // that was never laid out.
    PlotExport(QwtPlot *plot, QSize fallback, Names names, std::function<void(QTextStream &)> write_data,
               QWidget *parent);

    void set_language(int language) { language_ = language; }
    int language() const { return language_; }

    // True when written; else false, and why in `failure` (when given).
    bool save_image(const QString &path, FileFailure *failure = nullptr) const;
    bool export_data(const QString &path, FileFailure *failure = nullptr) const;
    // The same, telling the user in a message box (and by write_failed) when it failed.
    bool save_image_or_report(const QString &path);
    bool export_data_or_report(const QString &path);

    // The context menu in the current language, not shown. Its export writes the data as
    // it was when the menu opened, not what arrived while the file dialog was open.
    QMenu *make_context_menu(QWidget *parent);

    // Asks for a file name to save to (caption, suggested name, filter); the file dialog
    // by default, replaceable where no dialog can be answered.
    std::function<QString(const QString &, const QString &, const QString &)> ask_save_path;

public slots:
    // Ask for a file name, write, and tell the user when it failed.
    void save_image_dialog();
    void export_data_dialog();
    // The same for CSV text taken earlier.
    void export_text_dialog(const QString &csv);

signals:
    void write_failed(const QString &path);

private:
    void show_menu(const QPoint &pos);
    bool report_unless(const std::optional<FileFailure> &failure, const QString &path);
    QString data_text() const;
    std::optional<FileFailure> write_image(const QString &path) const;
    static std::optional<FileFailure> write_text(const QString &path, const QString &csv);

    QwtPlot *plot_;
    QWidget *owner_;
    QSize fallback_;
    Names names_;
    std::function<void(QTextStream &)> write_data_;
    QPointer<QMessageBox> failure_box_;
    int language_ = 0;
};
