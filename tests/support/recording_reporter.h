// A reporter for tests of runs: records what the run tells and asks, answers
// its questions from a script, and plays a user who asks to stop at a given
// step (the run then asks its stop question, answered from the script).
// Given another reporter (a window's, whose boxes the scripted responder
// answers) it passes everything on to that one and its questions are
// answered there, still recording what went by.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "platform/run/reporter.h"

namespace testing_run {

class RecordingReporter : public run::Reporter {
public:
    struct Told {
        run::Severity severity;
        std::string text;
    };

    RecordingReporter() = default;
    explicit RecordingReporter(run::Reporter& passOn) : passOn_(&passOn) {}

    // Answers to the next questions, in order; a question without one fails the test and is answered No.
    RecordingReporter& Reply(bool yes)
    {
        replies_.push_back(yes);
        return *this;
    }
    // The user asks to stop at the n-th step (counted from 1 over the whole run).
    void StopAtStep(int n) { stopAt_ = n; }

    std::vector<Told> told;
    std::vector<std::string> asked;        // questions, the stop question included
    std::vector<std::string> datasets;     // captions of the datasets handed over
    std::vector<std::string> progressTexts;
    int steps = 0;   // counted over the whole run
    int resets = 0;  // ResetProgress: a loop of the run begun
    int shown = 0, closed = 0;
    bool visible = false;
    std::string stopQuestion = kStopQuestion;
    bool stopIsWarning = false;

    std::vector<std::string> Texts() const
    {
        std::vector<std::string> out;
        for (const Told& t : told) out.push_back(t.text);
        return out;
    }

    void Tell(run::Severity severity, const std::string& text) override
    {
        told.push_back({severity, text});
        if (passOn_) passOn_->Tell(severity, text);
    }
    bool Confirm(const std::string& text, bool warning) override
    {
        asked.push_back(text);
        if (passOn_) return passOn_->Confirm(text, warning);
        if (replies_.empty()) {
            ADD_FAILURE() << "unexpected question: " << text;
            return false;
        }
        const bool yes = replies_.front();
        replies_.pop_front();
        return yes;
    }
    void ShowProgress(int maximum, const std::string& text) override
    {
        ++shown;
        visible = true;
        progressTexts.push_back(text);
        if (passOn_) passOn_->ShowProgress(maximum, text);
    }
    void ProgressMessage(const std::string& text) override
    {
        progressTexts.push_back(text);
        if (passOn_) passOn_->ProgressMessage(text);
    }
    void ResetProgress() override
    {
        ++resets;
        if (passOn_) passOn_->ResetProgress();
    }
    bool StepProgress() override
    {
        ++steps;
        if (steps == stopAt_) return !Confirm(stopQuestion, stopIsWarning);
        return passOn_ ? passOn_->StepProgress() : true;
    }
    void CloseProgress() override
    {
        ++closed;
        visible = false;
        if (passOn_) passOn_->CloseProgress();
    }
    void SetStopQuestion(const std::string& text, bool warning) override
    {
        stopQuestion = text;
        stopIsWarning = warning;
        if (passOn_) passOn_->SetStopQuestion(text, warning);
    }
    void ShowDataset(const std::string& caption, db::Dataset& rows, const std::vector<run::Column>& columns) override
    {
        datasets.push_back(caption);
        if (passOn_) passOn_->ShowDataset(caption, rows, columns);
    }

private:
    run::Reporter* passOn_ = nullptr;
    std::deque<bool> replies_;
    int stopAt_ = 0;
};

}  // namespace testing_run
