#pragma once

#include <QWidget>

class QLabel;
class QPushButton;

namespace orvia {

class Shell;

// Stands in for the counter screen until it is built: the branch and the cashier, and logout.
class CounterPlaceholderScreen : public QWidget {
    Q_OBJECT
public:
    explicit CounterPlaceholderScreen(Shell& shell, QWidget* parent = nullptr);

private:
    void refresh();
    void logout();

    Shell& m_shell;
    QLabel* m_title;
    QPushButton* m_logout;
    bool m_loggingOut = false;
};

} // namespace orvia
