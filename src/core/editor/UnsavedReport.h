#pragma once

#include <functional>

class Session;

namespace UnsavedReport
{

// Before the exam in hand is closed or replaced: when it holds anything the exam table
// has not received, the doctor is asked "报告尚未保存，是否保存？". 是 saves it through
// `save` (true when a row was written), 否 lets the changes go, 取消 keeps everything.
// True when the exam may now be left.
bool settle(Session& session, const std::function<bool()>& save);

} // namespace UnsavedReport
