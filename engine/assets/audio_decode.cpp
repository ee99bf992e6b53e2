/*
 * Decodes the main audio stream of a local file into one or two float channels through FFmpeg.
 * decode_audio_file opens and checks the file itself, gives the library just read and seek
 * callbacks on it, and limits it to listed containers and codecs. It then passes the stream's
 * packets one by one to Decoder, which appends samples until the data ends, the layout changes or
 * an error stops it. A Resources object owns the library's objects and frees them on each return
 * path; it reads through the FileSource, which therefore must outlive it.
 */
#include "engine/assets/audio_decode.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <new>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
#include <libavutil/mem.h>
}

namespace brovane {
namespace {

constexpr int kStreamBuffer = 64 * 1024;
constexpr const char* kContainers = "wav,aiff,caf,mov,matroska,ogg,flac,mp3";

std::string av_error_text(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

bool codec_allowed(AVCodecID id) {
  switch (id) {
    case AV_CODEC_ID_AAC:
    case AV_CODEC_ID_ALAC:
    case AV_CODEC_ID_FLAC:
    case AV_CODEC_ID_MP3:
    case AV_CODEC_ID_VORBIS:
      return true;
    default:
      break;
  }
  // These ranges rely on the order of AVCodecID: PCM codecs come first among audio, then ADPCM up
  // to the first AMR codec. All ADPCM codecs in the range pass, while PCM is also checked by name:
  // pcm_s16le passes, pcm_mulaw does not.
  if (id >= AV_CODEC_ID_ADPCM_IMA_QT && id < AV_CODEC_ID_AMR_NB) return true;
  if (id >= AV_CODEC_ID_FIRST_AUDIO && id < AV_CODEC_ID_ADPCM_IMA_QT) {
    // Integer and float PCM: pcm_s*, pcm_u*, pcm_f* (not the companded or packed forms).
    const char* name = avcodec_get_name(id);
    return std::strncmp(name, "pcm_s", 5) == 0 || std::strncmp(name, "pcm_u", 5) == 0 ||
           std::strncmp(name, "pcm_f", 5) == 0;
  }
  return false;
}

// The names of every decoder of an allowed codec, for the demuxers' own probing. Never
// destroyed: a detached loader thread may still be decoding while the process exits.
const char* allowed_decoder_names() {
  static const std::string* const names = new std::string([] {
    std::string list;
    void* it = nullptr;
    while (const AVCodec* c = av_codec_iterate(&it)) {
      // The library compares decoder names, and one codec can have more than one decoder, so all
      // that are registered for an allowed id are listed.
      if (!av_codec_is_decoder(c) || !codec_allowed(c->id)) continue;
      if (!list.empty()) list += ',';
      list += c->name;
    }
    return list;
  }());
  return names->c_str();
}

void silence_library_log() {
  static std::once_flag once;
  std::call_once(once, [] { av_log_set_level(AV_LOG_QUIET); });
}

// The file we opened, read through the library's stream callbacks.
struct FileSource {
  int fd = -1;
  std::int64_t size = 0;
  std::int64_t pos = 0;
  ~FileSource() {
    if (fd >= 0) ::close(fd);
  }
};

// Returns the bytes read, which may be fewer than asked. The library expects AVERROR_EOF at the
// end, not 0, and a read interrupted by a signal is tried again.
int read_source(void* opaque, std::uint8_t* buf, int size) {
  auto* f = static_cast<FileSource*>(opaque);
  for (;;) {
    const ssize_t n = ::pread(f->fd, buf, static_cast<std::size_t>(size), f->pos);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return AVERROR(errno);
    if (n == 0) return AVERROR_EOF;
    f->pos += n;
    return static_cast<int>(n);
  }
}

std::int64_t seek_source(void* opaque, std::int64_t offset, int whence) {
  auto* f = static_cast<FileSource*>(opaque);
  switch (whence & ~AVSEEK_FORCE) {
    // Asks for the size and must not move the position. The force flag is masked off before the
    // switch, or a forced request would match no case.
    case AVSEEK_SIZE:
      return f->size;
    case SEEK_SET:
      break;
    case SEEK_CUR:
      offset += f->pos;
      break;
    case SEEK_END:
      offset += f->size;
      break;
    default:
      return AVERROR(EINVAL);
  }
  // A position past the end is accepted; the next read then reports end of file.
  if (offset < 0) return AVERROR(EINVAL);
  f->pos = offset;
  return offset;
}

// Demuxers that would open another file or URL (playlists, references) are refused.
int refuse_open(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**) {
  return AVERROR(EPERM);
}

// Fields start null and the frees accept null, so a return halfway through setup releases just
// what exists. The format goes before io, because closing it may still use the stream.
struct Resources {
  AVIOContext* io = nullptr;
  AVFormatContext* format = nullptr;
  AVCodecContext* codec = nullptr;
  AVPacket* packet = nullptr;
  AVFrame* frame = nullptr;
  ~Resources() {
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&codec);
    if (format) avformat_close_input(&format);  // frees a context that failed to open too
    if (io) {
      // The buffer is freed through io, since the library may have replaced the one first given to
      // it, and avio_context_free does not free it.
      av_freep(&io->buffer);
      avio_context_free(&io);
    }
  }
};

// One channel's n samples of an interleaved or planar buffer into out, scaled to -1..1;
// non-finite values read 0. The format is looked at once for the run.
template <typename T, typename Scale>
void copy_run(const std::uint8_t* base, std::size_t first, std::size_t stride, std::size_t n, float* out, Scale scale) {
  const T* p = reinterpret_cast<const T*>(base) + first;
  for (std::size_t i = 0; i < n; ++i) {
    const float v = scale(p[i * stride]);
    out[i] = std::isfinite(v) ? v : 0.0f;
  }
}

void copy_channel(const AVFrame* f, int channel, int channels, std::size_t n, float* out) {
  const auto fmt = static_cast<AVSampleFormat>(f->format);
  // Planar data has one array per channel, so it is read from 0 in steps of 1. For channel 1 of
  // interleaved stereo, first is 1 and stride is 2, which reads elements 1, 3, 5.
  const bool planar = av_sample_fmt_is_planar(fmt) != 0;
  const std::uint8_t* base = planar ? f->extended_data[channel] : f->extended_data[0];
  const std::size_t first = planar ? 0 : static_cast<std::size_t>(channel);
  const std::size_t stride = planar ? 1 : static_cast<std::size_t>(channels);
  switch (av_get_packed_sample_fmt(fmt)) {
    case AV_SAMPLE_FMT_U8:
      // Unsigned samples are centred on 128: 0 becomes -1, 128 becomes 0 and 255 about 0.99.
      return copy_run<std::uint8_t>(base, first, stride, n, out,
                                    [](std::uint8_t x) { return (static_cast<float>(x) - 128.0f) / 128.0f; });
    case AV_SAMPLE_FMT_S16:
      return copy_run<std::int16_t>(base, first, stride, n, out,
                                    [](std::int16_t x) { return static_cast<float>(x) / 32768.0f; });
    case AV_SAMPLE_FMT_S32:
      return copy_run<std::int32_t>(base, first, stride, n, out, [](std::int32_t x) {
        return static_cast<float>(static_cast<double>(x) / 2147483648.0);
      });
    case AV_SAMPLE_FMT_S64:
      return copy_run<std::int64_t>(base, first, stride, n, out, [](std::int64_t x) {
        return static_cast<float>(static_cast<double>(x) / 9223372036854775808.0);
      });
    case AV_SAMPLE_FMT_FLT: return copy_run<float>(base, first, stride, n, out, [](float x) { return x; });
    case AV_SAMPLE_FMT_DBL:
      return copy_run<double>(base, first, stride, n, out, [](double x) { return static_cast<float>(x); });
    default: std::fill_n(out, n, 0.0f);
  }
}

// The number is spelled out, so it has to change together with kMaxDecodedFrames.
const std::string kTooLong = "audio file too long: more than 134217728 frames";

// Collects decoded buffers into a DecodedAudio. It borrows the codec and frame, which must outlive
// it. Packets go to feed in order, then one nullptr to fetch what the codec still holds back;
// after a false return nothing more should be fed.
class Decoder {
 public:
  Decoder(AVCodecContext* codec, AVFrame* frame, double track_rate)
      : codec_(codec), frame_(frame), rate_(track_rate) {}

  // Hands one packet (nullptr: drain) to the decoder and takes every buffer it gives.
  // False when decoding must end.
  bool feed(const AVPacket* packet) {
    const int sent = avcodec_send_packet(codec_, packet);
    if (sent == AVERROR_INVALIDDATA) return true;  // a damaged packet is skipped
    if (sent < 0 && sent != AVERROR(EAGAIN)) return false;
    // One packet can give no buffer or several. Reading until EAGAIN empties the decoder, so that
    // it can accept the next packet.
    for (;;) {
      const int got = avcodec_receive_frame(codec_, frame_);
      if (got == AVERROR(EAGAIN)) return true;
      if (got == AVERROR_EOF) return packet != nullptr;
      if (got == AVERROR_INVALIDDATA) continue;
      if (got < 0) return false;
      const bool more = take(frame_);
      av_frame_unref(frame_);
      if (!more) return false;
    }
  }

  // Room for `frames` per channel from the first buffer on, so the channels grow without
  // copies; only a hint (a wrong one costs nothing but the copies).
  void expect_frames(std::size_t frames) { expected_ = frames; }

  // Set only for a file that is too long or a lack of memory; a codec error or a layout change
  // ends decoding but keeps the audio so far.
  const std::string& failure() const { return failure_; }
  DecodedAudio& result() { return out_; }
  double rate() const { return rate_; }

 private:
  // Appends the first one or two channels. A buffer whose channel count or rate differs
  // from the first ends decoding: earlier audio keeps its own layout.
  bool take(const AVFrame* f) {
    const int channels = f->ch_layout.nb_channels;
    if (channels <= 0 || f->nb_samples <= 0) return true;
    if (out_.channels.empty()) {
      first_channels_ = channels;
      first_rate_ = f->sample_rate;
      // Stereo keeps both channels; with more, such as 5.1, the first two are kept and the others
      // dropped.
      out_.channels.resize(static_cast<std::size_t>(channels < 2 ? 1 : 2));
      if (f->sample_rate > 0) rate_ = f->sample_rate;
      try {
        for (std::vector<float>& c : out_.channels) c.reserve(expected_);
      } catch (const std::bad_alloc&) {
        // decoding grows the channels as it goes
      }
    } else if (channels != first_channels_ || f->sample_rate != first_rate_) {
      return false;
    }
    const std::size_t have = out_.channels[0].size();
    const auto n = static_cast<std::size_t>(f->nb_samples);
    if (have + n > kMaxDecodedFrames) {
      failure_ = kTooLong;
      return false;
    }
    try {
      for (std::size_t c = 0; c < out_.channels.size(); ++c) {
        std::vector<float>& dst = out_.channels[c];
        // If the second channel cannot grow, the two lengths differ, but failure_ makes the caller
        // discard both.
        dst.resize(have + n);
        copy_channel(f, static_cast<int>(c), channels, n, dst.data() + have);
      }
    } catch (const std::bad_alloc&) {
      failure_ = "not enough memory to decode the audio file";
      return false;
    }
    return true;
  }

  AVCodecContext* codec_;
  AVFrame* frame_;
  double rate_;
  int first_channels_ = 0;
  int first_rate_ = 0;
  std::size_t expected_ = 0;
  DecodedAudio out_;
  std::string failure_;
};

}  // namespace

// The text after the last dot of the file name: take.tar.gz gives gz, while .wav, a name ending in
// a dot, and dir.d/take give none.
std::optional<std::string> extension_hint(std::string_view path) {
  const std::size_t slash = path.find_last_of('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const std::size_t dot = name.find_last_of('.');
  if (dot == std::string_view::npos || dot == 0 || dot + 1 >= name.size()) return std::nullopt;
  const std::string_view ext = name.substr(dot + 1);
  // Valid UTF-8 only.
  for (std::size_t i = 0; i < ext.size();) {
    const auto c = static_cast<unsigned char>(ext[i]);
    // The lead byte gives the length: 0xc3 starts 2 bytes, 0xe2 starts 3. A stray continuation
    // byte such as 0x80 gives 0 and is refused.
    std::size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xe ? 3 : (c >> 3) == 0x1e ? 4 : 0;
    if (len == 0 || i + len > ext.size()) return std::nullopt;
    for (std::size_t k = 1; k < len; ++k) {
      if ((static_cast<unsigned char>(ext[i + k]) & 0xc0) != 0x80) return std::nullopt;
    }
    i += len;
  }
  return std::string(ext);
}

OrMessage<DecodedAudio> decode_audio_file(const std::string& path) {
  using Result = OrMessage<DecodedAudio>;
  silence_library_log();

  // Declared before the resources, so it is destroyed after them and the callbacks keep a valid
  // descriptor while the format closes.
  FileSource source;
  // Without blocking: opening a FIFO or a device must not wait for a writer.
  source.fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (source.fd < 0) return Result::failure("cannot open " + path + ": " + std::strerror(errno));
  struct stat st {};
  // Asked of the open descriptor, not the path, so it describes the file that will be read.
  if (::fstat(source.fd, &st) != 0) return Result::failure("cannot open " + path + ": " + std::strerror(errno));
  if (!S_ISREG(st.st_mode)) return Result::failure("cannot open " + path + ": not a regular file");
  source.size = st.st_size;

  Resources r;
  auto* buffer = static_cast<unsigned char*>(av_malloc(kStreamBuffer));
  if (!buffer) return Result::failure("not enough memory to decode the audio file");
  r.io = avio_alloc_context(buffer, kStreamBuffer, 0, &source, read_source, nullptr, seek_source);
  if (!r.io) {
    av_free(buffer);
    return Result::failure("not enough memory to decode the audio file");
  }
  r.format = avformat_alloc_context();
  if (!r.format) return Result::failure("not enough memory to decode the audio file");
  r.format->pb = r.io;
  // Tells the library that the stream is ours, so closing the format leaves r.io to Resources.
  r.format->flags |= AVFMT_FLAG_CUSTOM_IO;
  r.format->io_open = refuse_open;
  r.format->format_whitelist = av_strdup(kContainers);
  r.format->codec_whitelist = av_strdup(allowed_decoder_names());
  r.format->protocol_whitelist = av_strdup("");
  // The probe sees only the extension, never the path.
  const std::optional<std::string> hint = extension_hint(path);
  const std::string probe_name = hint ? "input." + *hint : "input";
  const int opened = avformat_open_input(&r.format, probe_name.c_str(), nullptr, nullptr);
  if (opened < 0) {
    r.format = nullptr;  // freed by the failed open
    return Result::failure("unsupported audio file: " + av_error_text(opened));
  }
  // A failure is not fatal here: track, codec and rate are each checked below.
  avformat_find_stream_info(r.format, nullptr);

  const int track = av_find_best_stream(r.format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
  if (track < 0) return Result::failure("no audio track in file");
  const AVStream* stream = r.format->streams[track];
  const AVCodecParameters* par = stream->codecpar;
  // Null for a refused codec as well as for one without a decoder, so both get the same message.
  const AVCodec* codec = codec_allowed(par->codec_id) ? avcodec_find_decoder(par->codec_id) : nullptr;
  if (!codec) {
    return Result::failure(std::string("no decoder: unsupported codec ") + avcodec_get_name(par->codec_id));
  }
  r.codec = avcodec_alloc_context3(codec);
  if (!r.codec) return Result::failure("not enough memory to decode the audio file");
  int status = avcodec_parameters_to_context(r.codec, par);
  if (status >= 0) status = avcodec_open2(r.codec, codec, nullptr);
  if (status < 0) return Result::failure("no decoder: " + av_error_text(status));

  const double track_rate = par->sample_rate > 0 ? par->sample_rate : 44100.0;
  // A length the container states up front is checked before anything is decoded.
  std::size_t stated = 0;
  if (stream->duration > 0 && par->sample_rate > 0) {
    // From stream time to frames: 2000 units of 1/1000 s at 48000 Hz are 96000 frames.
    const std::int64_t frames = av_rescale_q(stream->duration, stream->time_base, AVRational{1, par->sample_rate});
    if (frames > static_cast<std::int64_t>(kMaxDecodedFrames)) return Result::failure(kTooLong);
    if (frames > 0) stated = static_cast<std::size_t>(frames);
  }

  r.packet = av_packet_alloc();
  r.frame = av_frame_alloc();
  if (!r.packet || !r.frame) return Result::failure("not enough memory to decode the audio file");
  Decoder decoder(r.codec, r.frame, track_rate);
  // Reserved, not written: a false length costs address space only, within the cap.
  decoder.expect_frames(stated);
  bool going = true;
  // End of file and a read error both end the loop, and the audio decoded so far is kept.
  while (going && av_read_frame(r.format, r.packet) >= 0) {
    if (r.packet->stream_index == track) going = decoder.feed(r.packet);
    av_packet_unref(r.packet);
  }
  if (going) decoder.feed(nullptr);
  if (!decoder.failure().empty()) return Result::failure(decoder.failure());

  DecodedAudio& out = decoder.result();
  if (out.channels.empty() || out.channels[0].empty()) {
    return Result::failure("file decoded to zero samples");
  }
  out.sample_rate = decoder.rate();
  return Result::success(std::move(out));
}

}  // namespace brovane
