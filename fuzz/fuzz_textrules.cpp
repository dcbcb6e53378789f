// Numbers and dates as typed into the report editor's boxes.
#include "FuzzInput.h"
#include "editor/ReportEntry.h"
#include "shared/TextRules.h"

#include <cmath>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(FuzzInput::bytes(data, size));
    const double number = TextRules::leadingNumber(text);
    (void)TextRules::roundHalfEven(number);
    (void)ReportEntry::ageYears(text);
    for (const QDate date : {TextRules::parseDateText(text), TextRules::parseDateBoxText(text)}) {
        // A date read is a date that prints and reads back the same.
        if (date.isValid() && TextRules::parseDateText(TextRules::longDateText(date)) != date &&
            date.year() >= 1000)
            __builtin_trap();
    }
    return 0;
}
