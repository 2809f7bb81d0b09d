// The compiled pixel kernels (tools/wasmKernels.mjs): WebAssembly bytes, base64.
declare module "virtual:footprint-kernels" {
  export const simd: string;
  export const scalar: string;
}
