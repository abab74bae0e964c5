#pragma once
#include <QLabel>
#include <QString>
#include <functional>
#include <vector>

// One line in the counter bar for what the program has to say without waiting for an
// answer: a capture file that cannot be written, a settings file that could not be read.
// Each notice has a kind; a newer one of the same kind replaces it, and the newest comes
// first. Notices are texted
// in the language in effect and again when it changes. A line longer than its room ends
// in an ellipsis, and the whole text is its tip.
class NoticeLine : public QLabel {
    Q_OBJECT
public:
    using Text = std::function<QString(int language)>;

    explicit NoticeLine(QWidget *parent = nullptr);

    void say(const QString &kind, Text text);
    void withdraw(const QString &kind);
    void set_language(int language);
    // Everything said now, in full, as shown (notices joined).
    QString full_text() const { return full_; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void refresh();
    void fit();

    struct Notice {
        QString kind;
        Text text;
    };
    std::vector<Notice> notices_;
    QString full_;
    int language_ = 0;
};
