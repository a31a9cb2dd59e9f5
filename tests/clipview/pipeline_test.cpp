// SPDX-License-Identifier: MIT
// The decoders, the streaming sound ring and a whole playback without a
// window, on clips encoded in code. Sound runs on SDL's dummy or disk driver.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <thread>

#include "audiodecoder.h"
#include "clipfixtures.h"
#include "common/messages.h"
#include "ddsd.h"
#include "dssupport.h"
#include "pcmout.h"
#include "playback.h"
#include "playmath.h"

namespace {

using namespace clipfixtures;

// A clip file in a fresh folder.
class PipelineTest : public testing::Test {
 protected:
  // Runs before each test of the fixture and overwrites the variable, so a test that chose another
  // driver and stopped early at a failed assertion does not pass its choice on to the next one.
  void SetUp() override { setenv("SDL_AUDIODRIVER", "dummy", 1); }
  // Calls with the same name give the same path in the fixture's folder, so a loop over cases
  // reuses one file. A test that needs two clips side by side passes a second name.
  QString Write(const QByteArray& bytes, const char* name = "clip.dpg") {
    const QString path = dir.filePath(QString::fromLatin1(name));
    WriteFile(path, bytes);
    return path;
  }
  QTemporaryDir dir;
  RecordingMessenger messenger;
};

// MPEG-1 is lossy and stores luma and chroma instead of RGB, so a decoded colour comes back close
// to the encoded one but seldom equal.
bool Near(uint8_t a, uint8_t b) { return std::abs(int(a) - int(b)) <= 12; }

TEST_F(PipelineTest, VideoDecoderDeliversEachFrameThenFails) {
  const QByteArray video = EncodeMpeg1Video(64, 48, 6, 24);
  // The stream sits between 100 bytes of x and 50 bytes of y, so the decoder has to keep to the
  // offset and size it is given. Reading from the start of the file or on to its end would take in
  // the filler.
  const QString path = Write(QByteArray(100, 'x') + video + QByteArray(50, 'y'));
  TDSSupport support(messenger);
  QString error;
  // The first open passes zeros for size and rate and serves to learn the picture size from the
  // stream. The second, after CloseVideo, passes 64 x 48 and 24 frames a second, which GetFrame
  // needs.
  ASSERT_TRUE(support.OpenVideo({path, 100, video.size()}, 0, 0, 0, &error)) << error.toStdString();
  EXPECT_EQ(support.width(), 64);
  EXPECT_EQ(support.height(), 48);
  support.CloseVideo();
  ASSERT_TRUE(support.OpenVideo({path, 100, video.size()}, 64, 48, 24, &error));
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    Picture frame(64, 48);
    ASSERT_TRUE(support.GetFrame(frame, false));
    const Rgb want = FrameColour(i);
    const uint8_t* px = frame.pixel(32, 24);  // blue, green, red
    EXPECT_TRUE(Near(px[2], want.r) && Near(px[1], want.g) && Near(px[0], want.b))
        << int(px[2]) << "," << int(px[1]) << "," << int(px[0]);
  }
  // The six frames are used up, so the seventh call must fail without writing to the picture:
  // every byte is still zero afterwards. The end of the stream is an ordinary result and sends
  // nothing to the messenger.
  Picture untouched(64, 48);
  EXPECT_FALSE(support.GetFrame(untouched, false));
  for (uint8_t b : untouched.bgr) ASSERT_EQ(b, 0);
  EXPECT_TRUE(messenger.shown.isEmpty());
}

TEST_F(PipelineTest, VideoDecoderRefusesAZeroRateAndGarbage) {
  const QByteArray video = EncodeMpeg1Video(32, 32, 2, 24);
  const QString path = Write(video);
  TDSSupport support(messenger);
  QString error;
  ASSERT_TRUE(support.OpenVideo({path, 0, video.size()}, 0, 0, 0, &error));
  Picture frame(32, 32);
  // Opening with rate 0 succeeds, because that is how the size is asked for. The refusal comes
  // with the first frame request and goes to the messenger, not into the error string.
  EXPECT_FALSE(support.GetFrame(frame, false));
  EXPECT_EQ(messenger.shown, QStringList{"FatalError:RequestFPS=0;"});

  QByteArray garbage(50000, '\0');
  // A fixed formula gives the same bytes on each run, so a failure can be repeated. The largest
  // product, 49999 x 7919 = 395942081, still fits in an int.
  for (int i = 0; i < garbage.size(); ++i) garbage[i] = char((i * 7919) >> 3);
  const QString junk = Write(garbage, "junk.dpg");
  // The rate is 24 here, so the open can fail only because of the bytes and not because of a
  // missing rate.
  EXPECT_FALSE(support.OpenVideo({junk, 0, garbage.size()}, 0, 0, 24, &error));
  EXPECT_FALSE(error.isEmpty());
}

TEST_F(PipelineTest, AudioReadsFillFixedStereoBlocks) {
  struct Case {
    const char* name;
    AudioKind kind;
    int channels;
  };
  for (const Case& c : {Case{"mp2 mono", AudioKind::Mp2, 1}, Case{"mp2 stereo", AudioKind::Mp2, 2},
                        Case{"ogg mono", AudioKind::Ogg, 1}, Case{"ogg stereo", AudioKind::Ogg, 2}}) {
    SCOPED_TRACE(c.name);
    const int rate = 32000;
    const QByteArray sound =
        c.kind == AudioKind::Mp2 ? EncodeMp2(rate, c.channels, 1000) : EncodeOggVorbis(rate, c.channels, 1000);
    // Seven bytes in front of the sound make the offset matter, as the range passed to AudioOpen
    // starts at 7.
    const QString path = Write(QByteArray(7, 'h') + sound);
    AudioDecoder decoder;
    QString error;
    const int perRead = SamplesPerRead(rate);  // 400 ms
    ASSERT_TRUE(decoder.AudioOpen({path, 7, sound.size()}, c.kind, perRead, &error)) << error.toStdString();
    EXPECT_EQ(decoder.channels(), c.channels);
    // The block has room for two channels even when the source is mono: at 32000 Hz one read is
    // 12800 samples a side, so 25600 values, left and right in turn.
    std::vector<int16_t> block(size_t(perRead) * 2, 12345);
    // One second is 32000 samples a side, and 32000 / 12800 = 2.5. The third read therefore has
    // too little sound to fill its block and must still return true; only the fourth returns
    // false.
    int reads = 0;
    bool loud = false, sameSides = true;
    while (decoder.AudioRead(block.data())) {
      ++reads;
      for (int i = 0; i < perRead; ++i) {
        loud = loud || std::abs(block[2 * i]) > 8000;
        sameSides = sameSides && block[2 * i] == block[2 * i + 1];
      }
    }
    // One second of sound (plus the codec's padding) in 400 ms blocks.
    EXPECT_EQ(reads, 3);
    EXPECT_TRUE(loud);
    if (c.channels == 1) {
      EXPECT_TRUE(sameSides) << "mono is spread to both channels";
    }
    // The end is lasting: another read after the one that ended the loop fails as well.
    EXPECT_FALSE(decoder.AudioRead(block.data()));
  }
}

TEST_F(PipelineTest, UndecodableAudioIsRefusedAtOpen) {
  const QString path = Write(QByteArray(4096, '\x5a'));
  AudioDecoder decoder;
  QString error;
  // Bytes that are no Ogg stream must be refused here, with a reason in the error string, so that
  // a caller learns of it before the first read.
  EXPECT_FALSE(decoder.AudioOpen({path, 0, 4096}, AudioKind::Ogg, 6400, &error));
  EXPECT_FALSE(error.isEmpty());
}

TEST(SoundRing, WriteBlockWrapsOverTheEnd) {
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  TDDSD sound;
  ASSERT_TRUE(sound.Initialize());
  TDDSDWaveData wave(sound, 10, true, 16, 8000);
  EXPECT_EQ(wave.HalfLen(), 5u);
  const uint8_t bytes[] = {1, 2, 3, 4};
  // Four bytes written at offset 8 of a 10-byte ring: 1 and 2 go to offsets 8 and 9, then the
  // write goes on at the front, with 3 and 4 at offsets 0 and 1. The bytes between keep their
  // zeros.
  wave.WriteBlock(8, bytes, 4);
  EXPECT_EQ(wave.Contents(), (std::vector<uint8_t>{3, 4, 0, 0, 0, 0, 0, 0, 1, 2}));
}

// Rings of several sizes against the device's chunks, played on the dummy
// driver: start reached refills the upper half, middle reached the lower one,
// then the upper one again, each from the worker thread.
TEST(SoundRing, RefillsTheHalfJustLeftFromTheWorkerThread) {
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  struct Case {
    int rate;
    uint32_t size;
    bool chunkStartsAtTheMiddle;
  };
  const Case cases[] = {
      {8000, 6401, false},  // odd: the upper part is one byte longer than the lower
      // Multiples of 2560 Hz: a device chunk starts exactly at the ring's middle.
      {12800, uint32_t(RingLength(12800)), true},
      {25600, uint32_t(RingLength(25600)), true},
      {51200, uint32_t(RingLength(51200)), true},
      {2560, uint32_t(RingLength(2560)), true},  // two chunks of 1024 frames would be the whole ring
      {kLowestSoundRate, uint32_t(RingLength(kLowestSoundRate)), true},  // six frames
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rate);
    const uint32_t chunkBytes = DeviceChunkFrames(c.rate) * uint32_t(kStereoFrameBytes);
    // Checks that each case is of the kind it claims. At 8000 Hz a chunk is 128 frames or 512
    // bytes, and 6401 / 2 = 3200 leaves a remainder of 128. At 12800 Hz the half is 20480 bytes,
    // exactly 20 chunks of 1024.
    EXPECT_EQ(c.size / 2 % chunkBytes == 0, c.chunkStartsAtTheMiddle);
    TDDSD sound;
    sound.ChannelCount = 1;
    ASSERT_TRUE(sound.Initialize());
    ASSERT_TRUE(sound.SetPrimaryFormat(c.rate, 16, true));
    TDDSDWaveData wave(sound, c.size, true, 16, c.rate);
    struct Call {
      uint32_t offset, length;
      bool onWorker;
    };
    // Guards the list of calls, which the worker thread appends to while this thread polls its
    // size.
    std::mutex m;
    std::vector<Call> calls;
    const auto mainThread = std::this_thread::get_id();
    // The callback runs on the worker thread and holds references to locals of this loop pass. The
    // mutex and the list are declared after the ring, so they are destroyed before it; the
    // callback has to be taken off the ring before the pass ends.
    wave.SetOnRefill([&](TDDSDWaveData&, TDDSDChannel* channel, uint32_t length, uint32_t offset) {
      EXPECT_EQ(channel, sound.GetChannel(0));
      std::lock_guard lock(m);
      calls.push_back({offset, length, std::this_thread::get_id() != mainThread});
    });
    TDDSDChannel* channel = sound.GetChannel(0);
    channel->setWaveData(&wave);
    EXPECT_EQ(channel->Frequency, c.rate);
    channel->PlayLooped();
    EXPECT_NE(channel->GetStatus(), 0u);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    bool refilled = false;
    // Waits for three refills instead of a fixed time. A ring holds up to 800 ms, so the third is
    // due about one turn after the start; the ten seconds only limit a failing run. The lock is
    // taken after the sleep, so the worker can append meanwhile.
    while (!refilled && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      std::lock_guard lock(m);
      refilled = calls.size() >= 3;
    }
    channel->Stop();
    EXPECT_EQ(channel->GetStatus(), 0u);
    wave.SetOnRefill(nullptr);
    std::lock_guard lock(m);
    // Has to be an assertion that leaves the test, since the lines below index the first three
    // calls.
    ASSERT_GE(calls.size(), 3u) << "refills lost";
    const uint32_t half = c.size / 2;
    // With 6401 bytes the half is 3200: the upper part starts at 3200 and is 3201 long, the lower
    // one starts at 0 and is 3200 long. Together they cover the ring without a gap or an overlap.
    EXPECT_EQ(calls[0].offset, half);
    EXPECT_EQ(calls[0].length, c.size - half);
    EXPECT_EQ(calls[1].offset, 0u);
    EXPECT_EQ(calls[1].length, half);
    EXPECT_EQ(calls[2].offset, half);
    for (const Call& call : calls) EXPECT_TRUE(call.onWorker);
    EXPECT_EQ(sound.GetChannel(1), nullptr);
  }
}

TEST(SoundRing, LeavesInterruptAndTerminateSignalsToTheProgram) {
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  TDDSD sound;
  ASSERT_TRUE(sound.Initialize());
  // SDL's event code can take over these two signals and turn them into quit events. Calling
  // sigaction with a null new action only reads the present handler, which must still be the
  // default.
  for (int signal : {SIGINT, SIGTERM}) {
    struct sigaction action {};
    ASSERT_EQ(sigaction(signal, nullptr, &action), 0);
    EXPECT_EQ(action.sa_handler, SIG_DFL) << "signal " << signal << " would no longer stop the player";
  }
}

TEST(SoundRing, WithoutADeviceNothingPlaysAndNothingFails) {
  setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
  TPCMOut pcm(nullptr);
  EXPECT_FALSE(pcm.Init(200, 32000));
  EXPECT_FALSE(pcm.available());
  EXPECT_FALSE(pcm.Start());
  pcm.Stop();
  pcm.Release();
  // The environment belongs to the whole process, so the unusable driver name must not be left
  // behind for later tests.
  setenv("SDL_AUDIODRIVER", "dummy", 1);
}

TEST(SoundRing, OnlyTheLow16BitsOfTheRateCount) {
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  TPCMOut pcm(nullptr);
  // 98304 is 65536 + 32768, so its low 16 bits give 32768 Hz. The block is then 32768 x 800 / 1000
  // = 26214 bytes, and the ring is four blocks, 104856 bytes.
  ASSERT_TRUE(pcm.Init(200, 98304));
  EXPECT_EQ(pcm.sampleRate(), 32768);
  EXPECT_EQ(pcm.BlockLength, 26214);
  ASSERT_TRUE(pcm.Start());
  EXPECT_EQ(pcm.wave()->size(), 104856u);
  pcm.Release();
}

// Plays a whole clip as the window's timer would: one Tick per timer event.
TEST_F(PipelineTest, PlaysEveryFrameOnTimeAfterTheSilentLead) {
  const QString sink = dir.filePath("sound.raw");
  // The disk driver writes what the device would play to a file, and a delay of 0 keeps it from
  // waiting between writes. The variables have to be set before the playback opens its device.
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", QFile::encodeName(sink).constData(), 1);
  setenv("SDL_DISKAUDIODELAY", "0", 1);
  const int frames = 12;
  const QString path = Write(MakeClip(64, 48, frames, 0, 32000, 1));
  TDpgHeader header;
  int64_t size = 0;
  ASSERT_NE(ReadDpgHeader(path, header, size), 0u);
  {
    TPlayback playback(messenger);
    ASSERT_TRUE(playback.Open(path, header, size));
    EXPECT_EQ(playback.videoWidth(), 64);
    // Taken before Start, so it is no later than the playback's own start tick. That makes the
    // lower bounds on the frame times below hold however long Start takes.
    const int64_t before = MonotonicMs();
    playback.Start();
    EXPECT_TRUE(playback.hasSound());
    EXPECT_TRUE(messenger.shown.isEmpty()) << messenger.shown.join(' ').toStdString();
    std::vector<int64_t> shownAt;
    for (;;) {
      // The same reading goes to Tick and into the list, so the times checked later are exactly
      // those on which Tick decided.
      const int64_t now = MonotonicMs();
      const auto result = playback.Tick(now);
      if (result == TPlayback::TickResult::Finished) break;
      if (result == TPlayback::TickResult::Shown) {
        shownAt.push_back(now);
        const Rgb want = FrameColour(int(shownAt.size()) - 1);
        EXPECT_TRUE(Near(playback.frame().pixel(10, 10)[2], want.r));
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(int(shownAt.size()), frames);
    EXPECT_EQ(playback.blackFrames(), 0);
    EXPECT_EQ(playback.statusText(), " 12/12frames 0/0sec.");  // 12 / 24 = 0.5 rounds to 0
    // No frame comes before it is due: frame n at 400 + n x 1000 / 24 ms.
    for (int n = 0; n < frames; ++n) EXPECT_GE(shownAt[size_t(n)] - before, 400 + n * 1000 / 24) << n;
    // The device must be closed before the file is read back, or the last of the sound might not
    // be in it yet.
    playback.Teardown();
  }
  // The device heard silence for the first 400 ms of the ring, then the tone.
  QFile raw(sink);
  ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
  const QByteArray pcm = raw.readAll();
  const auto* samples = reinterpret_cast<const int16_t*>(pcm.constData());
  const qsizetype count = pcm.size() / 2;
  qsizetype firstLoud = 0;
  while (firstLoud < count && std::abs(samples[firstLoud]) < 1000) ++firstLoud;
  ASSERT_LT(firstLoud, count) << "no sound reached the device";
  // The file holds left and right samples in turn, so half the index is the position in time. 400
  // ms at 32000 Hz are 12800 stereo frames.
  EXPECT_GE(firstLoud / 2, qsizetype(32000 * 400 / 1000));
  EXPECT_TRUE(messenger.shown.isEmpty());
  setenv("SDL_AUDIODRIVER", "dummy", 1);
}

// The header's sound rate decides the ring and the device (the audio is never
// resampled). At the lowest rates a clip still ends when its frames are
// shown: closing the device waits for one chunk at most, and a fixed chunk
// of 1024 frames would be two minutes at 8 Hz. The bound is that of a hang,
// with room for a loaded machine.
TEST_F(PipelineTest, ClipsWithAVeryLowSoundRateEndWithTheirFrames) {
  // A hang lasts half a minute at 100 Hz and minutes at 8 Hz; a sanitizer
  // build on a busy machine may be seconds late without hanging.
  constexpr int64_t kHangBoundMs = 5000;
  const int frames = 12;
  const QByteArray video = EncodeMpeg1Video(32, 32, frames, 24);
  // Encoded at 32000 Hz, while the header will claim far less. Its 16000 samples a side would last
  // 160 seconds at 100 Hz, so the playback must finish with its frames and not wait for the sound
  // to run out.
  const QByteArray sound = EncodeMp2(32000, 2, 500);
  for (int32_t rate : {kLowestSoundRate, 100}) {
    SCOPED_TRACE(rate);
    DpgSpec spec;
    spec.totalFrame = frames;
    spec.soundRate = rate;
    const QString path = Write(MakeDpg(spec, sound, video));
    TDpgHeader header;
    int64_t size = 0;
    ASSERT_NE(ReadDpgHeader(path, header, size), 0u);
    int64_t started = 0;
    {
      TPlayback playback(messenger);
      ASSERT_TRUE(playback.Open(path, header, size));
      started = MonotonicMs();
      playback.Start();
      EXPECT_TRUE(playback.hasSound());
      EXPECT_EQ(playback.soundDeviceRate(), rate);
      while (playback.Tick(MonotonicMs()) != TPlayback::TickResult::Finished)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      EXPECT_EQ(playback.currentFrame(), frames);
      playback.Teardown();
    }
    const int64_t lengthMs = kSilentLeadMs + frames * 1000 / 24;
    // Read after the inner block, so the time covers Teardown and the destructor too, where a wait
    // for the device would show. Twelve frames at 24 a second add 500 ms to the silent lead.
    EXPECT_LT(MonotonicMs() - started, lengthMs + kHangBoundMs);
    EXPECT_TRUE(messenger.shown.isEmpty()) << messenger.shown.join('\n').toStdString();
  }
}

// Without a sound device the playback says so through its messenger, once,
// and the picture plays on its clock.
TEST_F(PipelineTest, WithoutASoundDeviceTheNoticeGoesToTheMessenger) {
  const QString path = Write(MakeClip(32, 32, 2));
  TDpgHeader header;
  int64_t size = 0;
  ASSERT_NE(ReadDpgHeader(path, header, size), 0u);
  setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
  TPlayback playback(messenger);
  ASSERT_TRUE(playback.Open(path, header, size));
  playback.Start();
  EXPECT_FALSE(playback.hasSound());
  EXPECT_EQ(messenger.shown.join(u'\n').toStdString(), "No sound device: the video plays without sound.");
  // Passing the due time as the present makes the test independent of the real clock. Two ticks
  // show the two frames, and the third finds none left and finishes.
  EXPECT_EQ(playback.Tick(playback.nextDueTick()), TPlayback::TickResult::Shown);
  EXPECT_EQ(playback.Tick(playback.nextDueTick()), TPlayback::TickResult::Shown);
  EXPECT_EQ(playback.Tick(playback.nextDueTick()), TPlayback::TickResult::Finished);
  playback.Teardown();
  EXPECT_EQ(messenger.shown.size(), 1);
}

TEST_F(PipelineTest, FramesAreWidenedByTheHeadersPixelFormat) {
  // The first frame is red (200, 40, 40); its samples carry 5, 7 or 8 bits.
  struct Case {
    int32_t pixelFormat;
    int red, green;
  };
  // Format 0 multiplies a sample by 8, so 200 and 40 become 1600 and 320 and both stop at 255.
  // Format 2 doubles them, to 400, cut to 255, and to 80. Format 3 leaves them as they are.
  for (const Case& c : {Case{0, 255, 255}, Case{2, 255, 80}, Case{3, 200, 40}}) {
    SCOPED_TRACE(c.pixelFormat);
    DpgSpec spec;
    spec.totalFrame = 1;
    spec.soundChannels = 5;  // no sound
    spec.pixelFormat = c.pixelFormat;
    const QString path = Write(MakeDpg(spec, {}, EncodeMpeg1Video(32, 32, 1, 24)));
    TDpgHeader header;
    int64_t size = 0;
    ASSERT_NE(ReadDpgHeader(path, header, size), 0u);
    TPlayback playback(messenger);
    ASSERT_TRUE(playback.Open(path, header, size));
    playback.Start();
    ASSERT_EQ(playback.Tick(playback.nextDueTick()), TPlayback::TickResult::Shown);
    const uint8_t* px = playback.frame().pixel(8, 8);
    EXPECT_NEAR(px[2], c.red, 12);
    EXPECT_NEAR(px[1], c.green, 12);
    EXPECT_EQ(playback.Tick(playback.nextDueTick()), TPlayback::TickResult::Finished);
  }
}

TEST_F(PipelineTest, PausingMovesTheClockOnByThePausedTime) {
  const QString path = Write(MakeClip(32, 32, 4));
  TDpgHeader header;
  int64_t size = 0;
  ASSERT_NE(ReadDpgHeader(path, header, size), 0u);
  TPlayback playback(messenger);
  ASSERT_TRUE(playback.Open(path, header, size));
  playback.Start();
  const int64_t due = playback.nextDueTick();
  // The pause begins 100 ms before the frame is due and ends 900 ms after, 1000 ms in all. The due
  // time moves by just that, so the frame still comes 100 ms after playing goes on. While paused,
  // even a tick 5000 ms late shows nothing.
  playback.SetPaused(true, due - 100);
  EXPECT_EQ(playback.Tick(due + 5000), TPlayback::TickResult::NotDue);
  EXPECT_TRUE(playback.statusText().endsWith(" pause"));
  playback.SetPaused(false, due + 900);  // a second later
  EXPECT_EQ(playback.nextDueTick(), due + 1000);
  EXPECT_EQ(playback.Tick(due + 999), TPlayback::TickResult::NotDue);
  EXPECT_EQ(playback.Tick(due + 1000), TPlayback::TickResult::Shown);
  EXPECT_EQ(playback.statusText(), " 1/4frames 0/0sec.");
}

TEST_F(PipelineTest, BrokenFilesAreToldAndNothingPlays) {
  const QByteArray video = EncodeMpeg1Video(32, 32, 2, 24);
  const QByteArray sound = EncodeMp2(32000, 1, 200);
  QByteArray garbage(30000, '\0');
  for (int i = 0; i < garbage.size(); ++i) garbage[i] = char((i * 7919) >> 3);
  struct Case {
    const char* name;
    DpgSpec spec;
    QByteArray audio, video;
    // What Open must return. Faults that leave no picture to show refuse the clip, while faults in
    // the sound alone let it open and play silently.
    bool plays;
    const char* message;
  };
  DpgSpec ok;
  ok.totalFrame = 2;
  DpgSpec gsm = ok;
  gsm.soundChannels = 1;
  DpgSpec noFrames = ok;
  noFrames.totalFrame = 0;
  DpgSpec noRate = ok;
  noRate.framePerSecRaw = 0;
  DpgSpec badRate = ok;
  badRate.soundRate = 0;
  DpgSpec noAudio = ok;
  noAudio.soundChannels = 5;
  const Case cases[] = {
      {"gsm", gsm, sound, video, false, "Can not decode GSM audio. (old DPG?)"},
      {"no frames", noFrames, sound, video, false, "TotalFrame=0"},
      {"no rate", noRate, sound, video, false, "no frame rate"},
      {"garbage video", ok, sound, garbage, false, "cannot be decoded"},
      {"garbage audio", ok, garbage, video, true, "The audio stream cannot be decoded"},
      {"rate 0", badRate, sound, video, true, "The sample rate 0Hz cannot be played"},
      {"unknown audio kind", noAudio, sound, video, true, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The messenger is shared by the whole test, and each case counts its own messages.
    messenger.shown.clear();
    const QString path = Write(MakeDpg(c.spec, c.audio, c.video));
    TDpgHeader header;
    int64_t size = 0;
    // Reading the header succeeds for each of these clips; the faults are found by Open, which
    // reports them before Start is called.
    ASSERT_NE(ReadDpgHeader(path, header, size), 0u);
    TPlayback playback(messenger);
    EXPECT_EQ(playback.Open(path, header, size), c.plays);
    if (c.message) {
      ASSERT_EQ(messenger.shown.size(), 1);
      EXPECT_TRUE(messenger.shown[0].contains(QString::fromLatin1(c.message))) << messenger.shown[0].toStdString();
    } else {
      EXPECT_TRUE(messenger.shown.isEmpty());
    }
  }
  // A video range past the end of the file.
  QByteArray cut = MakeDpg(ok, sound, video);
  // The header is left as it was, so the range it gives now runs past the shortened file. Open has
  // to notice this from the file size and refuse the clip.
  cut.chop(10);
  const QString path = Write(cut, "cut.dpg");
  TDpgHeader header;
  int64_t size = 0;
  ASSERT_NE(ReadDpgHeader(path, header, size), 0u);
  TPlayback playback(messenger);
  messenger.shown.clear();
  EXPECT_FALSE(playback.Open(path, header, size));
  ASSERT_EQ(messenger.shown.size(), 1);
  EXPECT_TRUE(messenger.shown[0].contains("outside the file"));
}

}  // namespace
