#pragma once

#include "shared/Result.h"

#include <QString>

// The starter phrase dictionary is kept as readable text (data/Systemdoc.tsv): one phrase
// a line, "部位<TAB>类别<TAB>用语", the 类别 being a phrase column name of `part`. Parts
// become rows in the order they first appear. Lines starting with # and blank lines are
// skipped, as is the heading line "部位	类别	用语".
//
// Builds a new dictionary file from such a text. An existing file is refused; on failure
// nothing is left behind; a badly formed line is named in the failure.
Result<> importPhraseDictionary(const QString& textFile, const QString& dictionaryFile);
