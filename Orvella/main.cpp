#include <QApplication>
#include <QLabel>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Orvella"));
    QLabel window(QStringLiteral("Orvella"));
    window.setAlignment(Qt::AlignCenter);
    window.resize(640, 400);
    window.show();
    return QApplication::exec();
}
