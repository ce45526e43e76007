#pragma once
// A Prompter for tests: records every call and answers from queues filled in advance. When a queue is
// empty it gives the answer that does nothing (Cancel, No, cancelled input, no file, no font) and
// marks the call as defaulted, so a test can tell an unexpected question from an answered one.
#include "ui/Prompter.h"

#include <QFont>
#include <QQueue>
#include <QVector>
#include <optional>

namespace pw {

class ScriptedPrompter : public Prompter {
public:
    enum class Kind { Message, Ask, Input, OpenFile, SaveFile, Font };

    struct Call {
        Kind kind;
        QString caption;
        QString text;  // message / question text, input prompt, file filters
        Icon icon = Icon::Information;
        QList<Button> buttons = {};  // Ask only
        Button answer = Button::Ok;
        QString answerText = {};  // Input / file dialogs: the text given back
        bool defaulted = false;   // the queue was empty
        QString dir = {};         // file dialogs: the folder or file they start on
        QString startText = {};   // input boxes: the text they start with
    };

    // One stage of a job's progress, as the job reported it.
    struct ProgressStage {
        QString caption;  // of the job
        QString text;
        qint64 total = 0;
        bool cancellable = false;
        QList<qint64> steps = {};  // every step() reported
        bool cancelled = false;    // the scripted cancel hit this stage
    };

    // The next cancellable stage whose text contains stageText (any, when empty) is cancelled once a step reports
    // at least done finished steps; from then on the job's cancelled() is true.
    void cancelProgressAt(qint64 done, const QString& stageText = {});
    const QVector<ProgressStage>& progressStages() const { return stages_; }
    int progressEnds() const { return progressEnds_; }  // end() calls, a destroyed unfinished progress included

    void pushAnswer(Button button) { answers_.enqueue(button); }
    void pushInput(const QString& text) { inputs_.enqueue(text); }
    void pushInputCancel() { inputs_.enqueue(std::nullopt); }
    void pushFileName(const QString& fileName) { fileNames_.enqueue(fileName); }  // empty: cancelled
    void pushFont(const QFont& font) { fonts_.enqueue(font); }
    void pushFontCancel() { fonts_.enqueue(std::nullopt); }

    const QVector<Call>& calls() const { return calls_; }
    QStringList texts(Kind kind) const;  // texts of all calls of one kind, in order
    QStringList messages() const { return texts(Kind::Message); }
    QStringList questions() const { return texts(Kind::Ask); }
    int count(Kind kind) const;
    bool anyDefaulted() const;  // some call found its queue empty
    bool queuesEmpty() const;   // every pushed answer was used
    void clear();               // calls and queues

    void message(const QString& text, const QString& caption = {}, Icon icon = Icon::Information) override;
    Button ask(const QString& text, const QString& caption, const QList<Button>& buttons, Icon icon = Icon::Question,
               Button defaultButton = Button::No) override;
    bool input(const QString& caption, const QString& prompt, QString& value) override;
    QString openFileName(const QString& caption, const QString& dir, const QString& filters,
                         QString* selectedFilter = nullptr) override;
    QString saveFileName(const QString& caption, const QString& dir, const QString& filters) override;
    bool chooseFont(QFont& font, const QString& caption = {}) override;
    std::unique_ptr<Progress> progress(const QString& caption) override;

private:
    class Recorder;
    friend class Recorder;
    QVector<ProgressStage> stages_;
    std::optional<std::pair<qint64, QString>> cancelAt_;
    int progressEnds_ = 0;
    QVector<Call> calls_;
    QQueue<Button> answers_;
    QQueue<std::optional<QString>> inputs_;
    QQueue<QString> fileNames_;
    QQueue<std::optional<QFont>> fonts_;
};

}  // namespace pw
