// The application object: the delegate's launch/background/foreground handlers and the frame loop.
#pragma once

namespace cc {

enum TargetPlatform {
    kTargetWindows = 0,
    kTargetLinux = 1,
    kTargetMacOS = 2,
    kTargetAndroid = 3,
    kTargetIphone = 4,
    kTargetIpad = 5,
    kTargetBlackBerry = 6,
};

enum ccLanguageType {
    kLanguageEnglish = 0,
    kLanguageChinese,
    kLanguageFrench,
    kLanguageItalian,
    kLanguageGerman,
    kLanguageSpanish,
    kLanguageRussian,
    kLanguageKorean,
    kLanguageJapanese,
    kLanguageHungarian,
    kLanguagePortuguese,
    kLanguageArabic,
};

class CCApplicationProtocol {
public:
    virtual ~CCApplicationProtocol() {}
    virtual bool applicationDidFinishLaunching() = 0;
    virtual void applicationDidEnterBackground() = 0;
    virtual void applicationWillEnterForeground() = 0;
    virtual void setAnimationInterval(double interval) = 0;
    virtual ccLanguageType getCurrentLanguage() = 0;
    virtual TargetPlatform getTargetPlatform() = 0;
};

class CCApplication : public CCApplicationProtocol {
public:
    CCApplication();            // registers itself as the shared application
    ~CCApplication() override;  // unregisters
    static CCApplication* sharedApplication();

    // Calls applicationDidFinishLaunching, shows the window, then loops: all pending window events;
    // a director pass when the animation interval has passed, otherwise sleep until the next frame
    // is due or an event arrives. Returns 0 after the director's end (1 when there is no view).
    int run();

    void setAnimationInterval(double interval) override;
    ccLanguageType getCurrentLanguage() override;
    TargetPlatform getTargetPlatform() override;  // kTargetLinux
};

}  // namespace cc
