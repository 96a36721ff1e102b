// The page-fetch bench's baseline: the least a Qt WebEngine program does to fetch a page's document
// after its scripts ran. It loads the address given as its one argument in an off-screen page, prints
// the document's HTML on standard output and ends (code 1 when the load failed).
#include <QGuiApplication>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <cstdio>

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s URL\n", argv[0]);
        return 2;
    }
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
            const QByteArray bytes = aHtml.toUtf8();
            std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), stdout);
            std::fflush(stdout);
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
