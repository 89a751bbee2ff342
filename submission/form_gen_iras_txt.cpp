/*
 * Names the run form and sets a zero pump interval for its progress.
 */
#include "submission/form_gen_iras_txt.h"

#include <chrono>

TFormGenIRASTxt::TFormGenIRASTxt(QWidget* owner) : TForm2(owner)
{
    setObjectName("FormGenIRASTxt");
    progress().SetPumpInterval(std::chrono::milliseconds(0));
}

TFormGenIRASTxt::~TFormGenIRASTxt() = default;
