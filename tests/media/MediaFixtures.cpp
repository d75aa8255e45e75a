#include "MediaFixtures.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "ChildProgram.h"
#include "Utf.h"

namespace media_fixtures {

namespace {

std::string Number(double value) {
    std::ostringstream out;
    out << value;
    return out.str();
}

std::string SrtTime(int ms) {
    char text[32];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d,%03d", ms / 3600000, ms / 60000 % 60,
                  ms / 1000 % 60, ms % 1000);
    return text;
}

}  // namespace

bool RunFfmpeg(const std::vector<std::string>& args) {
    std::vector<std::string> argv{"/usr/bin/ffmpeg", "-nostdin", "-y", "-loglevel", "error"};
    argv.insert(argv.end(), args.begin(), args.end());
    return testing_support::RunProgram(argv) == 0;
}

bool RunFfprobe(const std::vector<std::string>& args, std::string& out) {
    std::vector<std::string> argv{"/usr/bin/ffprobe", "-loglevel", "error"};
    argv.insert(argv.end(), args.begin(), args.end());
    return testing_support::RunProgramCapture(argv, out) == 0;
}

bool MakeClip(const fs::path& file, const ClipSpec& spec) {
    const std::string duration = Number(spec.seconds);
    std::vector<std::string> args;
    if (spec.video) {
        args.insert(args.end(), {"-f", "lavfi", "-i",
                                 "testsrc2=size=" + std::to_string(spec.width) + "x" + std::to_string(spec.height) +
                                     ":rate=" + std::to_string(spec.frameRate) + ":duration=" + duration});
    }
    if (spec.audio) {
        args.insert(args.end(), {"-f", "lavfi", "-i",
                                 "sine=frequency=440:sample_rate=" + std::to_string(spec.sampleRate) +
                                     ":duration=" + duration});
        args.insert(args.end(), {"-ac", std::to_string(spec.channels)});
    }
    if (!spec.videoCodec.empty()) args.insert(args.end(), {"-c:v", spec.videoCodec});
    if (!spec.audioCodec.empty()) args.insert(args.end(), {"-c:a", spec.audioCodec});
    args.insert(args.end(), spec.extraArgs.begin(), spec.extraArgs.end());
    if (!spec.format.empty()) args.insert(args.end(), {"-f", spec.format});
    args.push_back(file.string());
    std::error_code ec;
    return RunFfmpeg(args) && fs::file_size(file, ec) > 0 && !ec;
}

bool MakeSubtitleClip(const fs::path& file, const std::vector<SubtitleCue>& cues) {
    fs::path srt = file;
    srt += ".srt";
    {
        std::ofstream out(srt, std::ios::binary);
        for (size_t i = 0; i < cues.size(); ++i) {
            out << i + 1 << "\n"
                << SrtTime(cues[i].startMs) << " --> " << SrtTime(cues[i].endMs) << "\n"
                << cues[i].text << "\n\n";
        }
        if (!out) return false;
    }
    std::error_code ec;
    return RunFfmpeg({"-i", srt.string(), file.string()}) && fs::file_size(file, ec) > 0 && !ec;
}

bool MakeCoverClip(const fs::path& file, double seconds) {
    const std::string duration = Number(seconds);
    std::error_code ec;
    return RunFfmpeg({"-f", "lavfi", "-i", "testsrc2=size=160x120:rate=25:duration=" + duration,
                      "-f", "lavfi", "-i", "sine=frequency=440:duration=" + duration,
                      "-f", "lavfi", "-i", "color=c=red:size=64x64:duration=0.04",
                      "-map", "0:v", "-map", "1:a", "-map", "2:v", "-c:v:1", "png",
                      "-disposition:v:1", "attached_pic", file.string()}) &&
           fs::file_size(file, ec) > 0 && !ec;
}

std::vector<std::string> ProbeStreamTypes(const fs::path& file) {
    std::string out;
    if (!RunFfprobe({"-show_entries", "stream=codec_type", "-of", "csv=p=0", file.string()}, out)) return {};
    std::vector<std::string> types;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty()) types.push_back(line);
    }
    return types;
}

double ProbeDuration(const fs::path& file) {
    std::string out;
    if (!RunFfprobe({"-show_entries", "format=duration", "-of", "csv=p=0", file.string()}, out)) return -1.0;
    char* end = nullptr;
    const double value = std::strtod(out.c_str(), &end);
    return end == out.c_str() ? -1.0 : value;
}

std::wstring Wide(const fs::path& path) { return win32::PathFromNative(path.string()); }

fs::path MediaFixture::Clip(const std::string& name, const ClipSpec& spec) {
    const fs::path file = PathIn(name);
    EXPECT_TRUE(MakeClip(file, spec)) << "ffmpeg could not make " << file;
    return file;
}

}  // namespace media_fixtures
