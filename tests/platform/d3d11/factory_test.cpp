// The factory, its adapter and output, device creation and the failures a
// test can inject, as the graphics plug-in meets them.
#include <GL/gl.h>
#include <dlfcn.h>

#include <cstring>
#include <string>

#include "tests/platform/d3d11/d3dfixture.h"

namespace {

using d3dtest::D3DTest;
using d3dtest::MakeDevice;
using d3dtest::Ref;

TEST(D3D11Entry, BothEntryPointsAreExportedByName) {
  // RTLD_NOLOAD yields a handle only if the library is already in the process, so the look-ups
  // below examine the copy this test is linked with and don't load another. The handle still takes
  // a reference, which dlclose gives back.
  void* self = dlopen("libkd3d11.so", RTLD_NOW | RTLD_NOLOAD);
  ASSERT_NE(self, nullptr);
  // Comparing addresses shows two things at once: the symbol is exported under its plain,
  // unmangled name, and it is the same function that the linker bound.
  EXPECT_EQ(dlsym(self, "CreateDXGIFactory1"), reinterpret_cast<void*>(&CreateDXGIFactory1));
  EXPECT_EQ(dlsym(self, "D3D11CreateDevice"), reinterpret_cast<void*>(&D3D11CreateDevice));
  dlclose(self);
}

// Walks the adapters the way a client does, by counting up until DXGI_ERROR_NOT_FOUND. The bound
// of 8 ends the loop even if that answer never comes; the count would then be 8 and the last check
// would fail.
TEST_F(D3DTest, OneAdapterWithOutputZero) {
  UINT adapters = 0;
  for (UINT i = 0; i < 8; ++i) {
    Ref<IDXGIAdapter1> adapter;
    const HRESULT hr = m_factory->EnumAdapters1(i, adapter.Out());
    if (hr == DXGI_ERROR_NOT_FOUND) break;
    ASSERT_EQ(hr, S_OK);
    ++adapters;
    Ref<IDXGIOutput> output;
    EXPECT_EQ(adapter->EnumOutputs(0, output.Out()), S_OK);
    // Output 0 is the adapter's sole output, so index 1 must already report the end of the list.
    EXPECT_EQ(adapter->EnumOutputs(1, output.Out()), DXGI_ERROR_NOT_FOUND);
    DXGI_ADAPTER_DESC1 desc{};
    ASSERT_EQ(adapter->GetDesc1(&desc), S_OK);
    EXPECT_NE(desc.Description[0], u'\0');
    EXPECT_EQ(desc.Flags & DXGI_ADAPTER_FLAG_SOFTWARE, 0u);
  }
  EXPECT_EQ(adapters, 1u);
}

// Asks the same adapter object before and after SetConfig. The second answer must show the new
// values, so GetDesc1 has to consult the configuration at the time of the call, not when the
// adapter was enumerated.
TEST_F(D3DTest, AdapterDescriptionIsTheRendererUnlessConfigured) {
  Ref<IDXGIAdapter1> adapter;
  ASSERT_EQ(m_factory->EnumAdapters1(0, adapter.Out()), S_OK);
  DXGI_ADAPTER_DESC1 desc{};
  ASSERT_EQ(adapter->GetDesc1(&desc), S_OK);
  std::string narrow;
  // WCHAR holds 16-bit units here; the cast keeps the low byte, which is enough for an ASCII
  // renderer name.
  for (const WCHAR* c = desc.Description; *c; ++c) narrow.push_back(static_cast<char>(*c));
  // glGetString needs a current OpenGL context on this thread, so this line relies on the one the
  // fixture leaves current.
  EXPECT_EQ(narrow, reinterpret_cast<const char*>(glGetString(GL_RENDERER)));

  kd3d11::Config config;
  config.adapterDescription = u"Test Adapter 9000";
  config.vendorId = 0x10DE;
  config.deviceId = 0x1234;
  // 512u << 20 is 536870912 bytes and fits 32 bits. The shift is done in unsigned int, so 4096u <<
  // 20 would wrap to 0; a larger size needs a 64-bit operand.
  config.dedicatedVideoMemory = 512u << 20;
  kd3d11::SetConfig(config);
  ASSERT_EQ(adapter->GetDesc1(&desc), S_OK);
  EXPECT_EQ(std::u16string(desc.Description), u"Test Adapter 9000");
  EXPECT_EQ(desc.VendorId, 0x10DEu);
  EXPECT_EQ(desc.DeviceId, 0x1234u);
  EXPECT_EQ(desc.DedicatedVideoMemory, SIZE_T{512u << 20});
}

TEST_F(D3DTest, ModeListCountFirstThenList) {
  Ref<IDXGIAdapter1> adapter;
  ASSERT_EQ(m_factory->EnumAdapters1(0, adapter.Out()), S_OK);
  Ref<IDXGIOutput> output;
  ASSERT_EQ(adapter->EnumOutputs(0, output.Out()), S_OK);
  UINT count = 0;
  // With a null array the call just reports how many modes there are. The vector below is sized
  // from that number.
  ASSERT_EQ(output->GetDisplayModeList(DXGI_FORMAT_B8G8R8A8_UNORM, 0, &count, nullptr), S_OK);
  ASSERT_EQ(count, 5u);
  std::vector<DXGI_MODE_DESC> modes(count);
  // count works in both directions: it goes in as the capacity of the array, 5, and comes back as
  // the number of modes written.
  ASSERT_EQ(output->GetDisplayModeList(DXGI_FORMAT_B8G8R8A8_UNORM, 0, &count, modes.data()), S_OK);
  const UINT expected[5][2] = {{1024, 768}, {1280, 720}, {1280, 1024}, {1600, 900}, {1920, 1080}};
  for (UINT i = 0; i < 5; ++i) {
    EXPECT_EQ(modes[i].Width, expected[i][0]);
    EXPECT_EQ(modes[i].Height, expected[i][1]);
    EXPECT_EQ(modes[i].Format, DXGI_FORMAT_B8G8R8A8_UNORM);
    EXPECT_EQ(modes[i].RefreshRate.Numerator, 60u);
    EXPECT_EQ(modes[i].RefreshRate.Denominator, 1u);
  }
  // Too small an array is filled and answered with MORE_DATA.
  UINT two = 2;
  // The vector still has room for five, so it is the count of 2 that limits the call, and nothing
  // is written past the storage.
  EXPECT_EQ(output->GetDisplayModeList(DXGI_FORMAT_B8G8R8A8_UNORM, 0, &two, modes.data()), DXGI_ERROR_MORE_DATA);
  EXPECT_EQ(two, 2u);
  // Formats the desktop does not use have no modes.
  EXPECT_EQ(output->GetDisplayModeList(DXGI_FORMAT_R16G16B16A16_FLOAT, 0, &count, nullptr), S_OK);
  EXPECT_EQ(count, 0u);

  kd3d11::Config config;
  // The configured list replaces the five standard modes and isn't added to them, so the count is
  // 2 and not 7. The output was obtained before SetConfig, which means it reads the list at call
  // time.
  config.outputModes = {{800, 600, {60, 1}, DXGI_FORMAT_B8G8R8A8_UNORM, {}, {}},
                        {1024, 576, {60, 1}, DXGI_FORMAT_B8G8R8A8_UNORM, {}, {}}};
  kd3d11::SetConfig(config);
  EXPECT_EQ(output->GetDisplayModeList(DXGI_FORMAT_B8G8R8A8_UNORM, 0, &count, nullptr), S_OK);
  EXPECT_EQ(count, 2u);
}

TEST_F(D3DTest, FeatureLevelFollowsTheCap) {
  // The fixture made this device before the test set a cap, so it shows the uncapped level.
  EXPECT_EQ(m_device->GetFeatureLevel(), D3D_FEATURE_LEVEL_11_0);
  struct Case {
    D3D_FEATURE_LEVEL cap;
    D3D_FEATURE_LEVEL reached;
  };
  for (const Case& c :
       {Case{D3D_FEATURE_LEVEL_9_3, D3D_FEATURE_LEVEL_9_3}, Case{D3D_FEATURE_LEVEL_10_1, D3D_FEATURE_LEVEL_10_1},
        Case{D3D_FEATURE_LEVEL_9_1, D3D_FEATURE_LEVEL_9_1}}) {
    // Each round starts from a fresh Config, so the cap of the round before can't linger.
    // SetConfig comes before MakeDevice because the cap is applied when a device is created.
    kd3d11::Config config;
    config.featureLevelCap = c.cap;
    kd3d11::SetConfig(config);
    Ref<ID3D11Device> device;
    Ref<ID3D11DeviceContext> context;
    D3D_FEATURE_LEVEL reached{};
    ASSERT_EQ(MakeDevice(device, context, &reached), S_OK);
    EXPECT_EQ(reached, c.reached);
    // The level is reported by two routes, the out parameter of creation and the device's own
    // getter, and both must agree.
    EXPECT_EQ(device->GetFeatureLevel(), c.reached);
  }
  // The plug-in's probe asks for 11_0 only: below that cap it fails.
  kd3d11::Config config;
  config.featureLevelCap = D3D_FEATURE_LEVEL_9_3;
  kd3d11::SetConfig(config);
  const D3D_FEATURE_LEVEL only11 = D3D_FEATURE_LEVEL_11_0;
  Ref<ID3D11Device> device;
  // The list holds 11_0 alone and the cap is 9_3, so no requested level can be reached. The test
  // accepts whichever failure code comes back, but requires that no device is handed out.
  EXPECT_TRUE(FAILED(D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, &only11, 1, D3D11_SDK_VERSION,
                                       device.Out(), nullptr, nullptr)));
  EXPECT_FALSE(device);
}

// Follows the chain a client uses when it holds nothing but a device: QueryInterface to the DXGI
// device, GetParent to the adapter, GetParent again to the factory.
TEST_F(D3DTest, DeviceLeadsBackToItsAdapterAndFactory) {
  Ref<IDXGIDevice1> dxgi;
  ASSERT_EQ(m_device->QueryInterface(IID_IDXGIDevice1, dxgi.OutVoid()), S_OK);
  EXPECT_EQ(dxgi->SetMaximumFrameLatency(1), S_OK);
  UINT latency = 0;
  EXPECT_EQ(dxgi->GetMaximumFrameLatency(&latency), S_OK);
  EXPECT_EQ(latency, 1u);
  Ref<IDXGIAdapter1> adapter;
  ASSERT_EQ(dxgi->GetParent(IID_IDXGIAdapter1, adapter.OutVoid()), S_OK);
  DXGI_ADAPTER_DESC1 desc{};
  EXPECT_EQ(adapter->GetDesc1(&desc), S_OK);
  Ref<IDXGIFactory1> factory;
  EXPECT_EQ(adapter->GetParent(IID_IDXGIFactory1, factory.OutVoid()), S_OK);
  Ref<ID3D11Texture2D> wrong;
  // A device isn't a texture. QueryInterface has to answer E_NOINTERFACE and leave the pointer
  // null, or Ref would go on to release something it doesn't own.
  EXPECT_EQ(m_device->QueryInterface(IID_ID3D11Texture2D, wrong.OutVoid()), E_NOINTERFACE);
  EXPECT_FALSE(wrong);
  EXPECT_EQ(m_device->GetDeviceRemovedReason(), S_OK);
}

TEST_F(D3DTest, MultisampleQualityLevels) {
  // Starting from 99, a value no check expects, exposes a call that returns S_OK without writing
  // the result.
  UINT levels = 99;
  EXPECT_EQ(m_device->CheckMultisampleQualityLevels(DXGI_FORMAT_B8G8R8A8_UNORM, 1, &levels), S_OK);
  EXPECT_EQ(levels, 1u);
  // An unsupported sample count is not an error: the call succeeds and reports zero levels. BC1
  // below gets zero even for one sample.
  EXPECT_EQ(m_device->CheckMultisampleQualityLevels(DXGI_FORMAT_B8G8R8A8_UNORM, 3, &levels), S_OK);
  EXPECT_EQ(levels, 0u);
  EXPECT_EQ(m_device->CheckMultisampleQualityLevels(DXGI_FORMAT_BC1_UNORM, 1, &levels), S_OK);
  EXPECT_EQ(levels, 0u);

  kd3d11::Config config;
  config.msaaCounts = {2, 8};
  kd3d11::SetConfig(config);
  Ref<ID3D11Device> device;
  Ref<ID3D11DeviceContext> context;
  // The new device is created after SetConfig, so its answers come from the configured counts.
  ASSERT_EQ(MakeDevice(device, context), S_OK);
  for (UINT n = 1; n < 32; ++n) {
    ASSERT_EQ(device->CheckMultisampleQualityLevels(DXGI_FORMAT_B8G8R8A8_UNORM, n, &levels), S_OK);
    // One sample is supported although the configured list is just 2 and 8; the other counts up to
    // 31 give zero levels.
    EXPECT_EQ(levels, (n == 1 || n == 2 || n == 8) ? 1u : 0u) << n;
  }
}

// Each row makes one creation step fail, and the two other steps must still succeed. For the
// "device" row the factory gives S_OK, MakeDevice gives E_INVALIDARG and the swap chain gives
// S_OK.
TEST_F(D3DTest, InjectedFailuresGiveTheirResults) {
  struct Case {
    const char* what;
    // A pointer to member lets one loop set a different field in each row, and also tells the
    // checks below which step is expected to fail.
    HRESULT kd3d11::Config::*field;
    HRESULT code;
  };
  const Case cases[] = {{"factory", &kd3d11::Config::factoryResult, E_FAIL},
                        {"device", &kd3d11::Config::deviceResult, E_INVALIDARG},
                        {"swap chain", &kd3d11::Config::swapChainResult, DXGI_ERROR_INVALID_CALL}};
  for (const Case& c : cases) {
    kd3d11::Config config;
    config.*c.field = c.code;
    kd3d11::SetConfig(config);
    Ref<IDXGIFactory1> factory;
    EXPECT_EQ(CreateDXGIFactory1(IID_IDXGIFactory1, factory.OutVoid()),
              c.field == &kd3d11::Config::factoryResult ? c.code : S_OK)
        << c.what;
    Ref<ID3D11Device> device;
    Ref<ID3D11DeviceContext> context;
    EXPECT_EQ(MakeDevice(device, context), c.field == &kd3d11::Config::deviceResult ? c.code : S_OK) << c.what;
    DXGI_SWAP_CHAIN_DESC desc = d3dtest::SwapChainDesc(800, 600);
    Ref<IDXGISwapChain> chain;
    // Uses the fixture's factory and device, made before the failure was injected, because the
    // local ones are empty in the rows where their own creation fails.
    EXPECT_EQ(m_factory->CreateSwapChain(m_device.get(), &desc, chain.Out()),
              c.field == &kd3d11::Config::swapChainResult ? c.code : S_OK)
        << c.what;
  }
}

// The factory can be created without OpenGL. The absence shows one step later, as an empty adapter
// list and as E_FAIL from device creation, with both pointers left null.
TEST_F(D3DTest, WithoutOpenGLThereIsNoAdapterAndNoDevice) {
  kd3d11::Config config;
  config.noGL = true;
  kd3d11::SetConfig(config);
  Ref<IDXGIFactory1> factory;
  ASSERT_EQ(CreateDXGIFactory1(IID_IDXGIFactory1, factory.OutVoid()), S_OK);
  Ref<IDXGIAdapter1> adapter;
  EXPECT_EQ(factory->EnumAdapters1(0, adapter.Out()), DXGI_ERROR_NOT_FOUND);
  Ref<ID3D11Device> device;
  Ref<ID3D11DeviceContext> context;
  EXPECT_EQ(MakeDevice(device, context), E_FAIL);
  EXPECT_FALSE(device);
  EXPECT_FALSE(context);
}

TEST_F(D3DTest, DeviceCreationArgumentsAreChecked) {
  Ref<ID3D11Device> device;
  // The SDK version is given as 6 where the calls below pass D3D11_SDK_VERSION, and that mismatch
  // alone must be refused.
  EXPECT_EQ(
      D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, nullptr, 0, 6, device.Out(), nullptr, nullptr),
      E_INVALIDARG);
  EXPECT_EQ(D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_UNKNOWN, nullptr, 0, nullptr, 0, D3D11_SDK_VERSION, device.Out(),
                              nullptr, nullptr),
            E_INVALIDARG);
  // Only the level is wanted: S_FALSE and no objects.
  D3D_FEATURE_LEVEL level{};
  EXPECT_EQ(D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, nullptr, 0, D3D11_SDK_VERSION, nullptr,
                              &level, nullptr),
            S_FALSE);
  EXPECT_EQ(level, D3D_FEATURE_LEVEL_11_0);
  // A device on an adapter from the factory.
  Ref<IDXGIAdapter1> adapter;
  ASSERT_EQ(m_factory->EnumAdapters1(0, adapter.Out()), S_OK);
  EXPECT_EQ(D3D11CreateDevice(adapter.get(), D3D_DRIVER_TYPE_UNKNOWN, nullptr, 0, nullptr, 0, D3D11_SDK_VERSION,
                              device.Out(), nullptr, nullptr),
            S_OK);
  EXPECT_TRUE(device);
}

}  // namespace
