// The reader on any input: it never fails on content, its results do not
// depend on how the input is split into reads, and they stay in bounds.
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string text(reinterpret_cast<const char *>(data), size);

    ChunkSource all(text, text.size() + 1);
    const lumaset::Settings whole = lumaset::ReadSettings(all);

    ChunkSource small(text, 1 + (size % 7));
    const lumaset::Settings pieces = lumaset::ReadSettings(small);
    FUZZ_CHECK(DescribeReader(whole) == DescribeReader(pieces));

    FUZZ_CHECK(whole.m_EnabledJRE.size() <= static_cast<size_t>(lumaset::ciJREMaxNumber));
    for (const std::string &number : whole.m_EnabledJRE)
        FUZZ_CHECK(AllDigits(number));
    for (const auto &entry : whole.m_Args)
        FUZZ_CHECK(AllDigits(entry.first));

    const auto folded = whole.GetCheckboxValues();
    if (whole.m_EnabledJRE.empty()) FUZZ_CHECK(folded.m_bD3D && folded.m_bNoDDraw && folded.m_bForceVram);
    return 0;
}
