#pragma once

// The note of a ticket line: quick chips and a short text. It answers the new note (an empty text
// takes the note away) or nothing when the cashier leaves it.

#include "ui/common/modal_host.h"

#include <optional>

class QPlainTextEdit;
class QToolButton;
class QVBoxLayout;

namespace orvia {

class CartNoteDialog : public ModalDialog {
    Q_OBJECT
public:
    CartNoteDialog(const QString& lineName, const std::optional<QString>& note, QWidget* parent = nullptr);

    QPlainTextEdit* field() const { return m_field; }
    QSize sizeHint() const override;

    // Opens the dialog over `context`; completes with the trimmed note to store (empty: no note),
    // or nothing when the dialog was left without saving.
    static QCoro::Task<std::optional<QString>> ask(QWidget* context, QString lineName,
                                                   std::optional<QString> note);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* e) override;

private:
    void buildTitle(QVBoxLayout* root, const QString& lineName);
    void buildChips(QVBoxLayout* root);
    void buildField(QVBoxLayout* root, const std::optional<QString>& note);
    void buildActions(QVBoxLayout* root, const std::optional<QString>& note);
    void applyChip(const QString& chip);
    void textChanged();

    QPlainTextEdit* m_field;
    QToolButton* m_clear;
};

} // namespace orvia
