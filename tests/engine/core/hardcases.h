// Arguments whose exp or log lies closest to a rounding boundary: at least 45 equal bits follow the
// rounding bit, so only a result accurate far beyond double precision rounds them right. A selection
// over many binades from the published lists of hard-to-round cases (V. Lefevre's searches, as the
// CORE-MATH project collects them in its exp.wc and log.wc).
#pragma once

// Hexadecimal literals fix each argument to the bit, and one altered digit would probably turn a
// hard case into an ordinary one. For instance, exp(-0x1.6000000000002p-51) is 1 minus almost
// exactly 5.5 times 2^-53, the spacing of doubles just below 1, so tiny higher-order terms decide
// the rounding. Exact ties cannot occur, since exp of a nonzero double is transcendental. The
// positive arguments run from about 0.50 to 1.44, the negative ones from about -6.1e-16 to -718.
// The two below -708.4 have subnormal results, which carry fewer bits and so round at a different
// place.
inline constexpr double ExpHardCases[] = {
    0x1.0122ef37212ebp-1,  0x1.00d48a707b93ep-1,  0x1.2b2f6c2d827ep-1,   0x1.3d963bb752ap-1,   0x1.4095d4fb5304p-1,
    0x1.5da74f9de668p-1,   0x1.62e062da73194p-1,  0x1.84eabec52018p-1,   0x1.9320eeb0a709p-1,  0x1.a589a8c99e31p-1,
    0x1.af473ab23dfcp-1,   0x1.ccd7e55d6609p-1,   0x1.dcae06874c81p-1,   0x1.e53c61fc4fbep-1,  0x1.ee263701d932p-1,
    0x1.f20b8d1b8468p-1,   0x1.fedc746ddf8fap-1,  0x1.008eb56314daap+0,  0x1.053f6a90b554p+0,  0x1.084b8eecc4e6p+0,
    0x1.1249997a87ddp+0,   0x1.12f8afa4f56cp+0,   0x1.15ca7795606ap+0,   0x1.1e753523125ep+0,  0x1.20a390e63da8p+0,
    0x1.2cf4f31c708bp+0,   0x1.2fb7cf2d44e3p+0,   0x1.303239b51efbp+0,   0x1.3b4eae354aa3p+0,  0x1.4df6c48246aep+0,
    0x1.516cf0ad645ep+0,   0x1.5234c03f1889p+0,   0x1.58324f77fed4p+0,   0x1.5f4dc1b98132p+0,  0x1.64a6d3ed92d1p+0,
    0x1.6c66cedb7546p+0,   0x1.718eb2bca77dp+0,   -0x1.5fa22a4d45884p+7, -0x1.5fb807989195bp-3, -0x1.6000000000002p-51,
    -0x1.602cf7805de7fp-8, -0x1.607e9f656be89p+4, -0x1.60f025efd0ff3p-16, -0x1.610000000003dp-46, -0x1.61a657d0d4adep+6,
    -0x1.61ce5583891fap-19, -0x1.62c99e471f0f2p+8, -0x1.62c9fc0dcbdb5p+9, -0x1.654d7687cac49p-29, -0x1.6568e624420f6p+3,
    -0x1.671e26a8abff2p+9, -0x1.673539133f0f1p+1, -0x1.688a90003f78cp-34, -0x1.692a3e2b88287p-23, -0x1.6ac0000000101p-44,
    -0x1.6b1c1af2067dbp-15, -0x1.7142f3bf1b9p-1,   -0x1.797bf9baace92p-11, -0x1.7a860000022fbp-39, -0x1.7e6410055b64p-9,
    -0x1.80000018p-26,     -0x1.86e258f9fa0acp-7, -0x1.8a80000000098p-45, -0x1.8e4aaad97ed04p-8, -0x1.9374800009ef6p-37,
    -0x1.a4187f2ca71f9p-6, -0x1.a8f783d749a8fp-4, -0x1.b8fddc017bd4dp-32, -0x1.c0377eaee0c34p-4, -0x1.d1e8b800d3fbdp-33,
    -0x1.e6b201f0d01f4p-4, -0x1.f3977bddea77fp-6, -0x1.fa58000000fa6p-41, -0x1.fd7473ea3d816p+8, -0x1.ff171507f8ba5p-30,
};

// The arguments are greater than 1, so their logarithms are positive, from about 0.50 to 31.96,
// and zero, negative or subnormal input is not covered here. They spread over binades 0 to 46 with
// gaps, which varies the share of the exponent in the result: the last entry, about 1.92 * 2^3,
// has the logarithm 3 ln 2 + ln 1.92, about 2.0794 + 0.6523 = 2.7318. That entry also breaks the
// rising order, so do not rely on the list being sorted.
inline constexpr double LogHardCases[] = {
    0x1.a6ae5142326b5p+0,  0x1.a702b2ce91b3p+0,   0x1.c877cba59d0acp+0,  0x1.1e852e6951306p+1,  0x1.dafdb40362537p+0,
    0x1.efcbe699decc2p+0,  0x1.000976581ce4ep+1,  0x1.009ea32637a95p+1,  0x1.04b2b4c56443p+1,   0x1.24dea21900258p+1,
    0x1.3fe609662ffe9p+1,  0x1.547de187239f2p+1,  0x1.5b2ac0ee30555p+1,  0x1.967e2d739876bp+1,  0x1.ffcd1f1e0c16fp+1,
    0x1.006057e9892f7p+2,  0x1.085ffc69103cp+2,   0x1.2d81d340893a2p+2,  0x1.45ac1494a8454p+2,  0x1.94a11eb4a79dfp+2,
    0x1.b4aa81f4747c1p+2,  0x1.39e3e05fe5f35p+3,  0x1.5ea68b8c73f16p+3,  0x1.93fbf841a3097p+3,  0x1.0af4fba7063b8p+4,
    0x1.37a0f7178fb6p+4,   0x1.84a5538257275p+4,  0x1.de4dca800394fp+4,  0x1.0bb1747d46314p+5,  0x1.762ebeb6ac83p+5,
    0x1.a52e3d620c568p+5,  0x1.186e96b6dca56p+6,  0x1.b511b4be9cc84p+6,  0x1.08fa8af9c8957p+7,  0x1.3eaf35955d798p+7,
    0x1.15956b273c365p+8,  0x1.adebbbff2a477p+8,  0x1.9241eb1a449bdp+9,  0x1.38a3dbb5a6a4fp+10, 0x1.909c5a9c3eb66p+10,
    0x1.1e88509f96c39p+11, 0x1.6f6cc943605c5p+11, 0x1.a455a70c31d8p+13,  0x1.f63e8a05c6055p+14, 0x1.467cb238723a1p+15,
    0x1.561031d4db97cp+16, 0x1.9926786ab547fp+17, 0x1.51335f6f0989cp+18, 0x1.3e2cabb17c6a9p+19, 0x1.7d822b508bb3bp+20,
    0x1.030e55494b195p+21, 0x1.5106c15d1fc3fp+22, 0x1.0c33ca7236f2fp+23, 0x1.30dafba546295p+24, 0x1.8992bd496d364p+25,
    0x1.a04c79af61dcep+26, 0x1.70945ecdc0194p+28, 0x1.187473f1019f6p+31, 0x1.69f42533c22b5p+32, 0x1.8e27f4f0e6c74p+34,
    0x1.01501f8776111p+35, 0x1.c20cb1c736ec7p+36, 0x1.deab16bf0cba3p+37, 0x1.f9bd207cafe2fp+38, 0x1.c3b1ebb677eabp+39,
    0x1.386dfb49efedbp+41, 0x1.61f3318a66bbap+43, 0x1.a954c82aa6634p+44, 0x1.a6004162f2b8cp+45, 0x1.131425b692c14p+46,
    0x1.eb85cf7cd78a1p+3,
};
