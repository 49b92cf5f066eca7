// A scripted dialog service for window tests: it answers from queues and records what was asked.
#pragma once

#include "ui/core/dialogs.h"

#include <QDialog>
#include <QString>

#include <deque>
#include <functional>
#include <optional>
#include <vector>

class TFakeDialogs : public IDialogs {
public:
    struct Message {
        QString Text;
        TMsgDlgType Type;
        TMsgDlgButtons Buttons;
    };
    struct FileRequest {
        TFileDialog Dialog;
        QString Preset;
    };
    struct Input {
        QString Caption;
        QString Prompt;
        QString DefaultText;
    };

    // Unscripted messages answer OK, or Yes where OK is not offered.
    std::deque<TModalResult> MessageAnswers;
    // nullopt cancels; unscripted file dialogs are cancelled.
    std::deque<std::optional<QString>> FileAnswers;
    // nullopt cancels (the input box then answers its default text).
    std::deque<std::optional<QString>> InputAnswers;
    // Plays the user's part in a modal window; unscripted windows close with Cancel at once.
    std::function<TModalResult(QDialog&)> OnShowModal;

    std::vector<Message> Messages;
    std::vector<FileRequest> FileRequests;
    std::vector<Input> Inputs;
    std::vector<QDialog*> ShownModally;
    int Beeps = 0;

    TModalResult MessageDlg(const QString& text, TMsgDlgType type, TMsgDlgButtons buttons) override
    {
        Messages.push_back({text, type, buttons});
        if (!MessageAnswers.empty()) {
            const TModalResult answer = MessageAnswers.front();
            MessageAnswers.pop_front();
            return answer;
        }
        return buttons.testFlag(TMsgDlgBtn::OK) ? TModalResult::OK : TModalResult::Yes;
    }

    bool ExecuteFileDialog(const TFileDialog& dialog, QString& fileName) override
    {
        FileRequests.push_back({dialog, fileName});
        if (FileAnswers.empty())
            return false;
        const std::optional<QString> answer = FileAnswers.front();
        FileAnswers.pop_front();
        if (!answer)
            return false;
        fileName = *answer;
        return true;
    }

    QString InputBox(const QString& caption, const QString& prompt, const QString& defaultText) override
    {
        Inputs.push_back({caption, prompt, defaultText});
        if (InputAnswers.empty())
            return defaultText;
        const std::optional<QString> answer = InputAnswers.front();
        InputAnswers.pop_front();
        return answer.value_or(defaultText);
    }

    TModalResult ShowModal(QDialog& window) override
    {
        ShownModally.push_back(&window);
        return OnShowModal ? OnShowModal(window) : TModalResult::Cancel;
    }

    void Beep() override { ++Beeps; }
};
