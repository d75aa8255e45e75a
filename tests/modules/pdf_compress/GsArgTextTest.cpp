#include "GsArgText.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(GsArgTextTest, EveryRewriteByTable) {
    using Rewrite = std::string (*)(const std::string&);
    const struct {
        Rewrite rewrite;
        std::string in;
        std::string want;
    } kCases[] = {
        // File operands never start like switches, devices, pipes or argument files.
        {GsFileOperand, "/tmp/a.pdf", "/tmp/a.pdf"},
        {GsFileOperand, "a.pdf", "./a.pdf"},
        {GsFileOperand, "-dNOSAFER.pdf", "./-dNOSAFER.pdf"},
        {GsFileOperand, "%pipe%rm x", "./%pipe%rm x"},
        {GsFileOperand, "|cat", "./|cat"},
        {GsFileOperand, "@args", "./@args"},
        {GsFileOperand, "", "./"},
        // Output names are page templates.
        {EscapeOutputTemplate, "/o/rep%d.pdf", "/o/rep%%d.pdf"},
        {EscapeOutputTemplate, "/o/a 100% b.pdf", "/o/a 100%% b.pdf"},
        {EscapeOutputTemplate, "/o/%%.pdf", "/o/%%%%.pdf"},
        {EscapeOutputTemplate, "/o/plain.pdf", "/o/plain.pdf"},
        // PostScript strings cannot end early or change their bytes.
        {EscapePsString, "/a/b.pdf", "/a/b.pdf"},
        {EscapePsString, "/a/open(.pdf", "/a/open\\(.pdf"},
        {EscapePsString, "/a/close).pdf", "/a/close\\).pdf"},
        {EscapePsString, "/a/back\\slash.pdf", "/a/back\\\\slash.pdf"},
        {EscapePsString, "/a/end\\", "/a/end\\\\"},  // must not escape the closing ')'
        {EscapePsString, "/a/line\nfeed\r.pdf", "/a/line\\012feed\\015.pdf"},
        {EscapePsString, "/a/\x7f", "/a/\\177"},
        {EscapePsString, "/a/中文 'q\" [x].pdf", "/a/中文 'q\" [x].pdf"},
        // Permitted paths are ':'-separated lists.
        {PermitReadPattern, "/a/b.pdf", "/a/b.pdf"},
        {PermitReadPattern, "/a:b/c:d.pdf", "/a*b/c*d.pdf"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(c.rewrite(c.in), c.want);
    }
}

}  // namespace
