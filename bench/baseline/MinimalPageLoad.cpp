// The page-fetch bench's baseline: the least a Qt WebEngine program does to fetch a page's document
// after its scripts ran and write it where the page-fetch helper writes it. It loads the address given
// as its first argument in an off-screen page, waits for the end of the load, writes the document's
// HTML into the file named by its second argument as the helper's output file holds it (UTF-8 with a
// byte-order mark, every line ended by CR LF) and ends (code 1 when the load failed).
#include <QFile>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <cstdio>

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s URL OUTPUT-FILE\n", argv[0]);
        return 2;
    }
    const QString outputFile = QString::fromLocal8Bit(argv[2]);
    QWebEngineProfile profile; // off the record: nothing is kept between runs
    QWebEnginePage page(&profile);
    int code = 0;
    QObject::connect(&page, &QWebEnginePage::loadFinished, &app, [&](bool aOk) {
        if (!aOk) {
            code = 1;
            app.quit();
            return;
        }
        page.toHtml([&](const QString& aHtml) {
            QString text = aHtml;
            text.replace(QRegularExpression(QStringLiteral("\r\n|\r|\n")), QStringLiteral("\n"));
            if (!text.endsWith(QLatin1Char('\n'))) {
                text += QLatin1Char('\n');
            }
            text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
            QFile file(outputFile);
            if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
                file.write("\xEF\xBB\xBF" + text.toUtf8()) < 0) {
                code = 1;
            }
            file.close();
            app.quit();
        });
    });
    page.load(QUrl(QString::fromLocal8Bit(argv[1])));
    QTimer::singleShot(60000, &app, [&] {
        code = 1;
        app.quit();
    });
    app.exec();
    return code;
}
