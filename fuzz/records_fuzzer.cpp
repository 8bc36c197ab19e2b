// The records read from the server's JSON: each reader either yields a record or raises
// FormatError (nothing else), and a record read once survives its stored form unchanged,
// as the offline cache relies on.

#include "fuzz_support.h"

#include "base/json/json.h"
#include "base/models/models.h"

using namespace kestalunid;

namespace {

// Only the first fromJson may refuse the document. Once a record exists, its stored text has to
// parse, read back and compare equal, and any exception other than FormatError escapes and ends
// the run.
template <typename Record>
void readAndStore(const Json &document)
{
    std::optional<Record> record;
    try {
        record = Record::fromJson(document);
    } catch (const FormatError &) {
        return;
    }
    const Json stored = record->toJson();
    const QByteArray text = dumpJson(stored);
    const auto reread = parseJson(text);
    FUZZ_EXPECT(reread.has_value());
    std::optional<Record> again;
    try {
        again = Record::fromJson(*reread);
    } catch (const FormatError &failure) {
        std::fprintf(stderr, "stored form unreadable: %s\n%s\n", failure.what(), text.constData());
        // A negated string literal is always false, so this always aborts with the sentence in the
        // report, and `again` is sure to hold a record below.
        FUZZ_EXPECT(!"a stored record reads back");
    }
    if (!(*again == *record))
        std::fprintf(stderr, "stored form: %s\nread back:   %s\n", text.constData(), dumpJson(again->toJson()).constData());
    FUZZ_EXPECT(*again == *record);
    // Comparing the text as well catches a difference that toJson writes but operator== does not
    // look at.
    FUZZ_EXPECT(dumpJson(again->toJson()) == text);
}

// A list is taken whole or refused: an array of three entries must give three records, so a reader
// that skipped a bad entry would fail here.
template <typename Record>
void readList(const Json &document)
{
    try {
        const QList<Record> records = readRecordList<Record>(document, "запись");
        FUZZ_EXPECT(document.is_array() && records.size() == static_cast<qsizetype>(document.size()));
    } catch (const FormatError &) {
    }
}

// The parsed values are compared, not the texts, since the input may spell the same time
// differently from toIsoString.
void readTime(const QByteArray &text)
{
    const auto parsed = Timestamp::parse(QString::fromUtf8(text));
    if (!parsed)
        return;
    const QString written = parsed->toIsoString();
    const auto again = Timestamp::parse(written);
    if (!again || *again != *parsed)
        std::fprintf(stderr, "time %s written as %s\n", text.constData(), qPrintable(written));
    FUZZ_EXPECT(again && *again == *parsed);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const auto [selector, rest] = fuzzing::select(data, size);
    // Times are handled before parseJson because their text is not JSON; selector 25, for example,
    // gives 25 % 13 = 12.
    if (selector % 13 == 12) {
        readTime(rest);
        return 0;
    }
    const auto document = parseJson(rest);
    if (!document)
        return 0;
    switch (selector % 13) {
    case 0: readAndStore<PublicUser>(*document); break;
    case 1: readAndStore<AttachmentEncryption>(*document); break;
    case 2: readAndStore<MessageAttachment>(*document); break;
    case 3: readAndStore<MessageEncryption>(*document); break;
    case 4: readAndStore<InlineBotButton>(*document); break;
    case 5: readAndStore<MessageReaction>(*document); break;
    case 6: readAndStore<ChatMessage>(*document); break;
    case 7: readAndStore<LastMessage>(*document); break;
    case 8: readAndStore<ChatModel>(*document); break;
    case 9: readAndStore<CallParticipant>(*document); break;
    case 10: readAndStore<CallModel>(*document); break;
    // Each readList catches its own FormatError, so a refusal by one reader still lets the next
    // see the document.
    case 11:
        readList<ChatMessage>(*document);
        readList<ChatModel>(*document);
        readList<CallModel>(*document);
        break;
    }
    return 0;
}
