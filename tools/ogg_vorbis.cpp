/*
 * Encodes a stereo float buffer as an Ogg Vorbis file and decodes such a file back into one, with
 * StereoSound as the common form. Writing runs in stages: samples enter the analysis state, which
 * yields blocks; blocks yield packets, packets are gathered into pages, and pages go to disk.
 * Reading takes decoded runs from libvorbisfile until none are left.
 */
#include "tools/ogg_vorbis.h"

#include <vorbis/vorbisenc.h>
#include <vorbis/vorbisfile.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>

namespace media {

bool WriteOggVorbis(const StereoSound& sound, const std::filesystem::path& file, float quality) {
  std::filesystem::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  if (!out) return false;
  vorbis_info vi;
  vorbis_info_init(&vi);
  if (vorbis_encode_init_vbr(&vi, 2, sound.rate, quality) != 0) return false;
  vorbis_comment vc;
  vorbis_comment_init(&vc);
  vorbis_comment_add_tag(&vc, "ENCODER", "quellor-media");
  vorbis_dsp_state vd;
  vorbis_block vb;
  vorbis_analysis_init(&vd, &vi);
  vorbis_block_init(&vd, &vb);
  ogg_stream_state os;
  ogg_stream_init(&os, 0x51554c52);  // a fixed serial keeps the files reproducible
  ogg_packet header, comments, codebooks;
  vorbis_analysis_headerout(&vd, &vc, &header, &comments, &codebooks);
  // The headers go first and in this order. The flush below closes their page, because Vorbis
  // wants the audio to start on a fresh one.
  ogg_stream_packetin(&os, &header);
  ogg_stream_packetin(&os, &comments);
  ogg_stream_packetin(&os, &codebooks);
  ogg_page page;
  auto write_page = [&] { out.write(reinterpret_cast<char*>(page.header), page.header_len);
                          out.write(reinterpret_cast<char*>(page.body), page.body_len); };
  while (ogg_stream_flush(&os, &page)) write_page();
  size_t n = sound.left.size(), at = 0;
  bool eos = false;
  while (!eos) {
    // 10000 samples go in as 4096, 4096, 1808 and then 0. Both channels are read by left's length,
    // so right must be at least as long.
    size_t chunk = std::min<size_t>(4096, n - at);
    if (chunk == 0) {
      // Zero tells libvorbis that the input has ended: it releases the blocks it still holds and
      // marks the last packet.
      vorbis_analysis_wrote(&vd, 0);
    } else {
      float** buffer = vorbis_analysis_buffer(&vd, static_cast<int>(chunk));
      for (size_t i = 0; i < chunk; ++i) {
        buffer[0][i] = sound.left[at + i];
        buffer[1][i] = sound.right[at + i];
      }
      vorbis_analysis_wrote(&vd, static_cast<int>(chunk));
      at += chunk;
    }
    // A chunk may complete no block or several, so the encoder is drained after each one.
    while (vorbis_analysis_blockout(&vd, &vb) == 1) {
      vorbis_analysis(&vb, nullptr);
      vorbis_bitrate_addblock(&vb);
      ogg_packet packet;
      while (vorbis_bitrate_flushpacket(&vd, &packet)) {
        ogg_stream_packetin(&os, &packet);
        while (!eos && ogg_stream_pageout(&os, &page)) {
          write_page();
          if (ogg_page_eos(&page)) eos = true;
        }
      }
    }
    if (chunk == 0 && !eos) {
      while (ogg_stream_flush(&os, &page)) {
        write_page();
        if (ogg_page_eos(&page)) eos = true;
      }
      eos = true;
    }
  }
  ogg_stream_clear(&os);
  vorbis_block_clear(&vb);
  vorbis_dsp_clear(&vd);
  vorbis_comment_clear(&vc);
  vorbis_info_clear(&vi);
  return static_cast<bool>(out);
}

bool ReadOggVorbis(const std::filesystem::path& file, StereoSound& out) {
  OggVorbis_File vf;
  if (ov_fopen(file.string().c_str(), &vf) != 0) return false;
  vorbis_info* vi = ov_info(&vf, -1);
  out.rate = static_cast<int>(vi->rate);
  int channels = vi->channels;
  out.left.clear();
  out.right.clear();
  for (;;) {
    float** pcm;
    int section;
    long got = ov_read_float(&vf, &pcm, 4096, &section);
    if (got <= 0) break;
    for (long i = 0; i < got; ++i) {
      out.left.push_back(pcm[0][i]);
      // A mono file has no second channel, so its one channel fills both sides.
      out.right.push_back(pcm[channels > 1 ? 1 : 0][i]);
    }
  }
  ov_clear(&vf);
  return !out.left.empty();
}

}  // namespace media
