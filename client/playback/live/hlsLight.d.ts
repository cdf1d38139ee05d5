// The HLS library's build without subtitles, alternate audio and DRM: the same
// player class and events, typed by the full build's declarations.
declare module 'hls.js/light' {
  export { default } from 'hls.js';
}
