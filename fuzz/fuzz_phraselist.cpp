// Phrase lists as stored in the dictionary: any text through both readings, and what the
// dictionary editor would store of it read back unchanged.
#include "FuzzInput.h"
#include "store/PhraseList.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString stored = QString::fromUtf8(FuzzInput::bytes(data, size));
    (void)parsePhrases(stored);
    const QStringList phrases = loadPhraseList(stored);
    if (!phrases.isEmpty() && loadPhraseList(encodePhraseList(phrases)) != phrases)
        __builtin_trap();
    return 0;
}
