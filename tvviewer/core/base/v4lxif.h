// The viewer's one Video4Linux device object: v4lxif is the abstract
// interface, v4l1if its Video4Linux API 1 implementation over the device
// seam (devio).  Every user of the TV card (screens, channel setup, scan
// wizard, clip recorder) shares the object that instance() gives.
//
// Device warnings go to Qt's warning output ("v4l1: ..."); the operation
// carries on and cached records stay as they were.  GUI thread only.
#pragma once

#include "merovia/videodev.h"

#include <string>

// Overlay formats: index, name, bits per pixel, overlay palette (0 none).
struct OverlayFormat {
    const char *name;
    int bits;
    int palette;
};
// Valid indices run from 0 to 15. The constant sizes the table's declaration, so its definition
// must keep the same length.
constexpr int kOverlayFormatCount = 16;
extern const OverlayFormat kOverlayFormats[kOverlayFormatCount];

// Audio mode names by the API's mode value, 0 to 8.
const char *audioModeName(int mode);

// Callers work through this interface. The base holds what does not depend on the API: the device
// path, the descriptor and the result of opening it. The rest is pure virtual and left to the
// implementation.
class v4lxif
{
  public:
    // The process's device object: the first call creates it with these
    // arguments, later calls return it and ignore theirs.  After the object
    // is destroyed the next call creates a new one.
    static v4lxif *instance(const char *device, int forcedBpp, int forcedFormat);

    // Virtual because callers hold a v4lxif pointer from instance() and may delete through it, as
    // the benchmark does. Without it, the cleanup of the derived class would not run.
    virtual ~v4lxif();

    // Reports the open result alone. It is not virtual and does not look at the usable_ flag of
    // v4l1if, so true says nothing about later requests.
    bool isOk() const { return !openFailed_; }
    virtual void setCapture(bool on) = 0;
    virtual void setFreq(unsigned long frequency) = 0;
    virtual void setBrightness(int value) = 0;
    virtual void setContrast(int value) = 0;
    virtual void setColor(int value) = 0;
    virtual void setHue(int value) = 0;
    virtual void setChannel(int input) = 0;
    virtual void setChannelNorm(int norm) = 0;
    virtual void setTuner(int tuner) = 0;
    virtual void setTunerMode(int mode) = 0;
    virtual void setMute(bool mute) = 0;
    virtual void setVolume(int volume) = 0;
    virtual void setAudioMode(int mode) = 0;
    virtual void setOverlayFormat(int format) = 0;
    virtual bool getCapture() = 0;
    virtual int getChannel() = 0;
    virtual int getTuner() = 0;
    virtual int getTunerMode() = 0;
    virtual int getTunerSignal() = 0;
    virtual int getTunerFlags() = 0;
    virtual int getAudio() = 0;
    virtual bool getMute() = 0;
    virtual int getVolume() = 0;
    virtual int getAudioMode() = 0;
    virtual int getChannelType() = 0;
    virtual int getChannelNorm() = 0;
    virtual bool capAudioVolume() = 0;
    virtual bool capAudioMutable() = 0;
    virtual bool capTunerStereo() = 0;
    virtual bool capTunerNorm() = 0;
    virtual void getTunerRange(int *low, int *high) = 0;
    virtual bool capChannelAudio(int input) = 0;
    virtual bool capChannelTuner(int input) = 0;
    virtual const char *getChannelName(int input) = 0;
    virtual int numInputs() = 0;
    virtual int numAudios() = 0;
    virtual const char *getDeviceName() = 0;
    virtual int getDeviceType() = 0;
    virtual void getMinMaxSize(int *minW, int *minH, int *maxW, int *maxH) = 0;
    virtual void resetClips() = 0;
    virtual int addClip(int x1, int y1, int x2, int y2, int xOffset, int yOffset) = 0;
    virtual int setCapAWindow(int x, int y, int width, int height) = 0;
    virtual void getCapAWindow(int *x, int *y, int *width, int *height) = 0;
    virtual bool setCapAClip(bool withClips) = 0;
    virtual bool clipsChanged() = 0;
    virtual int getWindowWidth() = 0;
    virtual int getWindowHeight() = 0;
    virtual int getFBHeight() = 0;
    virtual int getFBWidth() = 0;
    virtual int getFBDepth() = 0;
    virtual int getFBBytesPerLine() = 0;
    // Width and height go by pointer, so callers must pass variables of their own and not rely on
    // them keeping their values across the call.
    virtual bool setupGrab(bool useGiven, int *width, int *height, int palette) = 0;
    // The result can be null, so test it before use; the benchmark counts a frame only when the
    // pointer is not null.
    virtual char *nextFrame(bool single) = 0;

  protected:
    // Protected, so an object comes into being only as part of a derived class.
    v4lxif(const char *device, int api);

    int api_;
    std::string device_; // kept: the caller's text may not outlive the object
    // -1 marks that no descriptor is held; 0 would not do, as it is a valid descriptor.
    int fd_ = -1;
    // Zero means no failure, which isOk() turns into true.
    int openFailed_ = 0;
};

// Getters defined inline here answer from cached members without a device request, so they cost
// little but show the state last stored, not a fresh reading.
class v4l1if : public v4lxif
{
  public:
    v4l1if(const char *device, int forcedBpp, int forcedFormat);
    ~v4l1if() override;

    void setCapture(bool on) override;
    void setFreq(unsigned long frequency) override;
    void setBrightness(int value) override;
    void setContrast(int value) override;
    void setColor(int value) override;
    void setHue(int value) override;
    void setChannel(int input) override;
    void setChannelNorm(int norm) override;
    void setTuner(int tuner) override;
    void setTunerMode(int mode) override;
    void setMute(bool mute) override;
    void setVolume(int volume) override;
    void setAudioMode(int mode) override;
    void setOverlayFormat(int format) override;
    bool getCapture() override { return captureOn_; }
    int getChannel() override { return currentInput_; }
    int getTuner() override { return currentTuner_; }
    int getTunerMode() override;
    int getTunerSignal() override;
    int getTunerFlags() override;
    int getAudio() override { return currentAudio_; }
    bool getMute() override;
    int getVolume() override;
    int getAudioMode() override;
    int getChannelType() override;
    int getChannelNorm() override;
    bool capAudioVolume() override;
    bool capAudioMutable() override;
    bool capTunerStereo() override;
    bool capTunerNorm() override;
    void getTunerRange(int *low, int *high) override;
    bool capChannelAudio(int input) override;
    bool capChannelTuner(int input) override;
    const char *getChannelName(int input) override;
    // This count is also the bound inputValid() uses, so usable input numbers end at one less than
    // it.
    int numInputs() override { return capability_.channels; }
    int numAudios() override { return capability_.audios; }
    // Points into capability_, so the text must not be used after the object is destroyed; copy it
    // if it has to live longer.
    const char *getDeviceName() override { return capability_.name; }
    int getDeviceType() override { return capability_.type; }
    void getMinMaxSize(int *minW, int *minH, int *maxW, int *maxH) override;
    void resetClips() override;
    int addClip(int x1, int y1, int x2, int y2, int xOffset, int yOffset) override;
    int setCapAWindow(int x, int y, int width, int height) override;
    void getCapAWindow(int *x, int *y, int *width, int *height) override;
    bool setCapAClip(bool withClips) override;
    // Reading does not clear the flag, so repeated calls give the same answer until other code
    // changes it.
    bool clipsChanged() override { return clipsChanged_; }
    int getWindowWidth() override { return int(window_.width); }
    int getWindowHeight() override { return int(window_.height); }
    int getFBHeight() override { return frameBuffer_.height; }
    int getFBWidth() override { return frameBuffer_.width; }
    int getFBDepth() override { return frameBuffer_.depth; }
    int getFBBytesPerLine() override { return frameBuffer_.bytesperline; }
    bool setupGrab(bool useGiven, int *width, int *height, int palette) override;
    char *nextFrame(bool single) override;

    // The overlay format chosen at construction (index of kOverlayFormats).
    int overlayFormat() const { return overlayFormat_; }
    // Grab requests issued and grab waits completed.
    int grabsIssued() const { return grabsIssued_; }
    // The gap between the two counters shows grabs without a completed wait: 7 issued and 6 waited
    // leave one.
    int grabsWaited() const { return grabsWaited_; }

    // Sizes clips_, so its indices run from 0 to 99 and clipCount_ must not pass 100.
    static constexpr int kMaxClips = 100;

  private:
    bool grabOne(int frame);
    void grabWait(int frame);
    // The untyped argument gets no compiler check: the caller must pass a record of the type that
    // the request number expects.
    bool request(unsigned long request, void *arg);
    // currentAudio_ starts at 0, which is not valid by itself: with audios at 0 the test 0 < 0
    // fails, so a card without audio is refused. Check this before indexing audios_ with it.
    bool audioValid() const { return currentAudio_ >= 0 && currentAudio_ < capability_.audios; }
    // With 3 channels, 0 to 2 pass while -1 and 3 fail. Until capability_ is filled its count is
    // zero, so no input passes.
    bool inputValid(int input) const { return input >= 0 && input < capability_.channels; }
    // The record comes by const reference, so a caller can pass an altered copy and leave its
    // cached one untouched if the device refuses.
    void sendAudio(const v4l1::video_audio &record, const char *warning);

    // The empty braces zero this record and those below, so getters reading them return zeros
    // rather than garbage before they are filled.
    v4l1::video_buffer frameBuffer_{};
    v4l1::video_capability capability_{};
    v4l1::video_channel *inputs_ = nullptr;
    v4l1::video_tuner tuner_{};
    unsigned long rangeLow_ = 0, rangeHigh_ = 0; // as read at construction
    v4l1::video_picture picture_{};
    v4l1::video_audio *audios_ = nullptr;
    // Two entries, so a frame number used as an index here must be 0 or 1.
    v4l1::video_mmap grabs_[2]{};
    v4l1::video_mbuf grabBuffer_{};
    char *grabMap_;
    std::size_t grabMapLength_ = 0;
    v4l1::video_window window_{};
    v4l1::video_clip clips_[kMaxClips]{};
    int clipCount_ = 0;
    int currentInput_ = 0, currentAudio_ = 0, currentTuner_ = 0;
    bool captureOn_ = false, muted_ = false;
    int grabsIssued_ = 0, grabsWaited_ = 0;
    // As an index a bool gives 0 or 1, matching the two entries of grabs_, and negating it
    // switches between them.
    bool nextGrabFrame_ = true;
    // Starts at 0, already a valid index of kOverlayFormats.
    int overlayFormat_ = 0;
    bool usable_ = true;
    bool clipsChanged_ = false;
};
