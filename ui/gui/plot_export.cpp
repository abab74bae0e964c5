/*
 * Saves a plot's picture as PNG and its data as CSV, from a context menu or by direct call. Each
 * way ends in write_image() or write_text(), whose empty result means success; the quiet calls
 * turn that into a bool through written(), the others pass it to report_unless(), which tells the
 * user. The menu, the file dialog caption and the message read language_ when they are made, so a
 * later change of language shows in the next one.
 */
#include "ui/gui/plot_export.h"

#include "ui/own_texts.h"

#include <QBuffer>
#include <QFileDialog>
#include <QImage>
#include <QMenu>
#include <QMessageBox>
#include <QPixmap>
#include <QTextStream>
#include <qwt_plot.h>
#include <qwt_plot_renderer.h>

PlotExport::PlotExport(QwtPlot *plot, QSize fallback, Names names, std::function<void(QTextStream &)> write_data,
                       QWidget *parent)
    : QObject(parent),
      plot_(plot),
      owner_(parent),
      fallback_(fallback),
      names_(std::move(names)),
      write_data_(std::move(write_data))
{
    // Set before the menu is connected, so a path can be asked for from the first click; a caller
    // may assign another function afterwards.
    ask_save_path = [this](const QString &caption, const QString &name, const QString &filter) {
        return QFileDialog::getSaveFileName(owner_, caption, name, filter);
    };
    plot_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(plot_, &QWidget::customContextMenuRequested, this, &PlotExport::show_menu);
}

namespace {

// Gives `failure` (when asked for) and true when there is none.
bool written(const std::optional<FileFailure> &why, FileFailure *failure)
{
    if (why && failure)
        *failure = *why;
    return !why;
}

}  // namespace

// The PNG is encoded in memory first, so a failed encoding returns before the file at path is
// touched.
std::optional<FileFailure> PlotExport::write_image(const QString &path) const
{
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    bool encoded = false;
    const QPixmap shown = plot_->grab();
    if (shown.isNull()) {
        // Never laid out (no window yet): render at the fallback size instead.
        QImage image(fallback_, QImage::Format_ARGB32);
        // A new QImage has undefined pixels until it is filled.
        image.fill(Qt::white);
        QwtPlotRenderer().renderTo(plot_, image);
        encoded = image.save(&buffer, "PNG");
    } else {
        encoded = shown.save(&buffer, "PNG");
    }
    if (!encoded)
        return FileFailure{FileFailure::Kind::write_failed, path, QStringLiteral("PNG")};
    return write_whole_file(path, png);
}

bool PlotExport::save_image(const QString &path, FileFailure *failure) const
{
    return written(write_image(path), failure);
}

// Runs write_data_ anew at each call, so the text is the data of that moment. write_data_ must
// hold a function: calling an empty std::function throws.
QString PlotExport::data_text() const
{
    QString csv;
    QTextStream out(&csv);
    write_data_(out);
    out.flush();
    return csv;
}

std::optional<FileFailure> PlotExport::write_text(const QString &path, const QString &csv)
{
    // The same bytes on every system: UTF-8 with a line feed per line, as sensor-cli writes.
    return write_whole_file(path, csv.toUtf8());
}

bool PlotExport::export_data(const QString &path, FileFailure *failure) const
{
    return written(write_text(path, data_text()), failure);
}

QMenu *PlotExport::make_context_menu(QWidget *parent)
{
    auto *menu = new QMenu(parent);
    menu->addAction(own_text(u8"保存图片", language_), this, &PlotExport::save_image_dialog);
    // The lambda keeps its own copy of this text. The image action has no such copy: it grabs the
    // plot once a path has been chosen.
    const QString shown = data_text();
    menu->addAction(own_text(u8"导出数据", language_), this, [this, shown] { export_text_dialog(shown); });
    return menu;
}

void PlotExport::show_menu(const QPoint &pos)
{
    // popup(), not exec(): the menu must not hold up the event loop.
    QMenu *menu = make_context_menu(owner_);
    // Each right click makes a new menu, which would otherwise stay with its parent until that is
    // destroyed.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(plot_->mapToGlobal(pos));
}

void PlotExport::save_image_dialog()
{
    const QString path = ask_save_path(own_text(u8"保存图片", language_), names_.image, QStringLiteral("PNG (*.png)"));
    // An empty path means the dialog was cancelled; nothing is written or reported then.
    if (!path.isEmpty())
        save_image_or_report(path);
}

// The argument is evaluated before the call, so the data is taken before the file dialog opens.
void PlotExport::export_data_dialog() { export_text_dialog(data_text()); }

void PlotExport::export_text_dialog(const QString &csv)
{
    const QString path = ask_save_path(own_text(u8"导出数据", language_), names_.data, QStringLiteral("CSV (*.csv)"));
    if (!path.isEmpty())
        report_unless(write_text(path, csv), path);
}

bool PlotExport::save_image_or_report(const QString &path) { return report_unless(write_image(path), path); }

bool PlotExport::export_data_or_report(const QString &path)
{
    return report_unless(write_text(path, data_text()), path);
}

bool PlotExport::report_unless(const std::optional<FileFailure> &failure, const QString &path)
{
    if (!failure)
        return true;
    // open(), not exec(): the message stays up without a nested event loop.
    if (!failure_box_) {
        // The box deletes itself when closed, which resets the QPointer. While it is still open, a
        // second failure finds it here and replaces its text instead of stacking another box.
        failure_box_ = new QMessageBox(QMessageBox::Warning, QString(), QString(), QMessageBox::Ok, owner_);
        failure_box_->setAttribute(Qt::WA_DeleteOnClose);
    }
    failure_box_->setWindowTitle(own_text(u8"文件写入失败", language_));
    failure_box_->setText(own_text(u8"文件写入失败", language_) + QLatin1Char('\n') + path + QLatin1Char('\n')
                          + file_failure_reason(*failure, language_));
    failure_box_->open();
    emit write_failed(path);
    return false;
}
