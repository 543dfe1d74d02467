#include <QApplication>
int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("Kivuna"));
    return 0;
}
