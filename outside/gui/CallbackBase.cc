#include "LibQELGUI.h"

namespace LibQELGUI {

// A receiver takes only the notifications it overrides; the rest arrive here and do nothing.
CStudentAPICallbackBase::CStudentAPICallbackBase() = default;
CStudentAPICallbackBase::~CStudentAPICallbackBase() = default;
void CStudentAPICallbackBase::ConnectTeacherCallBack(std::string, int) {}
void CStudentAPICallbackBase::SearchTeacherCallBack(const std::list<std::string>&) {}
void CStudentAPICallbackBase::NotifyLockStatusChanged(bool) {}
void CStudentAPICallbackBase::NotifyTabNavPolicyChanged() {}
void CStudentAPICallbackBase::NotifySchedulePolicyChanged() {}
void CStudentAPICallbackBase::NotifyTeacherStatusChanged(std::string, int) {}
void CStudentAPICallbackBase::SearchLocalProgramCallBack(std::string) {}

CQELDialog::~CQELDialog() = default;

}  // namespace LibQELGUI
