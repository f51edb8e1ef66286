#include <QApplication>
#include <QLabel>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QLabel label(QStringLiteral("Orvia Pos"));
    label.setWindowTitle(QStringLiteral("Orvia Pos"));
    label.show();
    return app.exec();
}
