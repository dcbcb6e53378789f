#pragma once

#include <QString>

// The cause of a failure as the doctor reads it. The system, the database engines and
// DCMTK say why in English ("No space left on device", "database or disk is full",
// "Connection refused"): the common causes are said in Chinese, with the original text
// kept only as a detail for the hospital's IT, e.g. "磁盘已满（详细信息：No space left on
// device）". A cause none of them matches (or already in Chinese) is given as it is.
QString readableCause(const QString& original);
// The same for a system error number (errno).
QString readableCause(int systemError);
