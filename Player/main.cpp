#include <QApplication>
#include <QLabel>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tavrel"));
    QLabel window(QStringLiteral("Tavrel"));
    window.setAlignment(Qt::AlignCenter);
    window.showFullScreen();
    return QApplication::exec();
}
