#pragma once

// Text from outside (the server, the cash machine, a terminal) shown as the characters it is: a name
// or message holding tags ("<b>", "<img src=...>") is never read as markup, so it neither changes
// the screen nor loads anything.

#include <QLabel>
#include <QString>
#include <QTextDocument>

namespace orvia {

// A label whose text is always plain text. The format is set before the text, so a tagged text is
// never parsed even once.
class PlainLabel : public QLabel {
public:
    explicit PlainLabel(QWidget* parent = nullptr) : QLabel(parent) { setTextFormat(Qt::PlainText); }
    explicit PlainLabel(const QString& text, QWidget* parent = nullptr) : PlainLabel(parent) {
        setText(text);
    }
};

// A tooltip of outside text: a tooltip that looks like markup is read as markup, so such a text goes
// escaped inside a paragraph of its own.
inline QString plainToolTip(const QString& text) {
    if (!Qt::mightBeRichText(text))
        return text;
    return QStringLiteral("<p style=\"white-space:pre-wrap\">") + text.toHtmlEscaped() +
           QStringLiteral("</p>");
}

// A name from outside on a button, chip or check row: a single "&" would mark the next letter as an
// Alt shortcut and vanish from the text, so each one goes doubled and the name shows as written.
inline QString plainButtonText(QString text) {
    return text.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

} // namespace orvia
