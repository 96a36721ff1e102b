// What the window tests share (binaries that link qv_gui): a picture of a window saved for people to
// look at, and answers to the modal dialogs a window opens while a test drives it.
#pragma once

#include <QApplication>
#include <QDir>
#include <QInputDialog>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <functional>

// Saves a picture of aWidget as <build>/screenshots/<aName>.png when QV_SCREENSHOTS is set.
inline void SaveScreenshot(QWidget& aWidget, const QString& aName) {
    if (qEnvironmentVariableIsEmpty("QV_SCREENSHOTS")) {
        return;
    }
    const QString folder = QStringLiteral(QV_BUILD_DIR) + QStringLiteral("/screenshots");
    QDir().mkpath(folder);
    aWidget.grab().save(folder + QLatin1Char('/') + aName + QStringLiteral(".png"));
}

// While it lives, hands every modal dialog that opens to aAnswer once; aAnswer closes it (and may
// note what it showed). Runs from a timer, so it answers dialogs inside nested event loops too.
class TModalAnswerer {
public:
    explicit TModalAnswerer(std::function<void(QWidget& aDialog)> aAnswer)
        : fAnswer(std::move(aAnswer)) {
        QObject::connect(&fTimer, &QTimer::timeout, [this] { Poll(); });
        fTimer.start(5);
    }
    int Answered() const { return fAnswered; }

private:
    void Poll() {
        QWidget* dialog = QApplication::activeModalWidget();
        if (dialog == nullptr || (dialog == fLast && dialog->isVisible())) {
            return;
        }
        fLast = dialog;
        ++fAnswered;
        fAnswer(*dialog);
    }

    std::function<void(QWidget&)> fAnswer;
    QTimer fTimer;
    QPointer<QWidget> fLast;
    int fAnswered = 0;
};

// The message boxes and note boxes a test answered, in order.
struct TAnsweredDialogs {
    QStringList Boxes; // "information: text", "warning: text", "question: text"
    QStringList Notes; // the prompt of every note box

    // Message boxes are confirmed; note boxes get aNote, or are cancelled when aCancelNote.
    std::function<void(QWidget&)> Answer(const QString& aNote = QString(), bool aCancelNote = false) {
        return [this, aNote, aCancelNote](QWidget& aDialog) {
            if (auto* box = qobject_cast<QMessageBox*>(&aDialog)) {
                const QString kind = box->icon() == QMessageBox::Information ? QStringLiteral("information")
                                     : box->icon() == QMessageBox::Warning   ? QStringLiteral("warning")
                                                                             : QStringLiteral("question");
                Boxes << kind + QStringLiteral(": ") + box->text();
                box->accept();
            } else if (auto* input = qobject_cast<QInputDialog*>(&aDialog)) {
                Notes << input->windowTitle() + QStringLiteral(": ") + input->labelText();
                input->setTextValue(aNote);
                if (aCancelNote) {
                    input->reject();
                } else {
                    input->accept();
                }
            }
        };
    }
};
