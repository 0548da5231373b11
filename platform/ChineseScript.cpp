#include "platform/ChineseScript.h"

#include <memory>
#include <mutex>

#include <unicode/translit.h>
#include <unicode/unistr.h>

namespace qv {

namespace {

class Mapping {
public:
    explicit Mapping(const char* id)
    {
        UErrorCode status = U_ZERO_ERROR;
        m_transliterator.reset(icu::Transliterator::createInstance(id, UTRANS_FORWARD, status));
        if (U_FAILURE(status))
            m_transliterator.reset();
    }

    std::u16string Apply(std::u16string_view text)
    {
        if (!m_transliterator)
            return std::u16string(text);
        icu::UnicodeString s(text.data(), static_cast<int32_t>(text.size()));
        {
            // A transliterator keeps state while it works.
            std::lock_guard<std::mutex> lock(m_lock);
            m_transliterator->transliterate(s);
        }
        return std::u16string(s.getBuffer(), static_cast<std::size_t>(s.length()));
    }

private:
    std::unique_ptr<icu::Transliterator> m_transliterator;  // null when ICU lacks the rules
    std::mutex m_lock;                                      // guards m_transliterator's use
};

}  // namespace

std::u16string ToTraditionalChinese(std::u16string_view text)
{
    static Mapping mapping("Hans-Hant");
    return mapping.Apply(text);
}

std::u16string ToSimplifiedChinese(std::u16string_view text)
{
    static Mapping mapping("Hant-Hans");
    return mapping.Apply(text);
}

}  // namespace qv
